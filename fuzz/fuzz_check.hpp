/*
 * Shared helpers for the fuzz targets: check reports where a property broke and then aborts, and
 * as_text and as_bytes view the fuzzer's input as characters or std::byte without copying it.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <span>
#include <string_view>

namespace tidewell::fuzz {

// A property every input must keep. A broken one aborts, so libFuzzer saves the input.
inline void check(bool holds, std::string_view what,
                  std::source_location where = std::source_location::current()) {
    if (!holds) {
        // The text goes through %.*s with an explicit length, because a string_view need not end
        // in a null character.
        std::fprintf(stderr, "%s:%u: property broken: %.*s\n", where.file_name(),
                     static_cast<unsigned>(where.line()), static_cast<int>(what.size()),
                     what.data());
        std::abort();
    }
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::byte> as_bytes(const std::uint8_t* data, std::size_t size) {
    return std::as_bytes(std::span(data, size));
}

}  // namespace tidewell::fuzz
