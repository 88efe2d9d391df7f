/*
 * Reads and writes the SSH wire primitives: big-endian integers and strings prefixed by a uint32
 * length. The reader narrows a span over the caller's bytes as it consumes them, while the writer
 * appends to its own vector.
 */
#include "core/base/ssh_wire.hpp"

namespace tidewell {

std::optional<std::uint8_t> WireReader::byte() {
    if (rest_.empty()) {
        return std::nullopt;
    }
    auto value = std::to_integer<std::uint8_t>(rest_[0]);
    rest_ = rest_.subspan(1);
    return value;
}

std::optional<std::uint32_t> WireReader::uint32() {
    if (rest_.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | std::to_integer<std::uint32_t>(rest_[i]);
    }
    rest_ = rest_.subspan(4);
    return value;
}

std::optional<std::uint64_t> WireReader::uint64() {
    if (rest_.size() < 8) {
        return std::nullopt;
    }
    // The size check above guarantees both halves, so neither dereference can meet an empty
    // optional.
    const std::uint64_t high = *uint32();
    return (high << 32) | *uint32();
}

std::optional<std::span<const std::byte>> WireReader::string() {
    // Saved so that a length running past the end leaves the reader where it was, not four bytes
    // further on.
    const auto bytes = rest_;
    auto length = uint32();
    if (!length || *length > rest_.size()) {
        rest_ = bytes;
        return std::nullopt;
    }
    auto value = rest_.first(*length);
    rest_ = rest_.subspan(*length);
    return value;
}

std::optional<std::string> WireReader::text() {
    auto value = string();
    if (!value) {
        return std::nullopt;
    }
    // Copies the bytes as they are; nothing checks that they are UTF-8.
    return std::string(as_text(*value));
}

void WireWriter::uint32(std::uint32_t value) {
    // Most significant byte first: 0x01020304 is written as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes_.push_back(std::byte(static_cast<std::uint8_t>(value >> shift)));
    }
}

void WireWriter::string(std::span<const std::byte> value) {
    uint32(static_cast<std::uint32_t>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void WireWriter::string(std::string_view value) {
    string(as_bytes(value));
}

}  // namespace tidewell
