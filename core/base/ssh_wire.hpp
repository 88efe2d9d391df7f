/*
 * Declares a cursor that reads SSH-encoded values off a borrowed span and a builder that appends
 * them to an owned buffer. It also declares views that reinterpret text as bytes and back without
 * copying.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

// The SSH binary encoding (RFC 4251 section 5) as the agent protocol, key blobs and SFTP
// packets use it. A read that fails takes nothing.
class WireReader {
  public:
    // Holds only a view: the bytes must outlive the reader and every span that string() returns.
    explicit WireReader(std::span<const std::byte> bytes) : rest_(bytes) {}

    std::optional<std::uint8_t> byte();
    std::optional<std::uint32_t> uint32();
    std::optional<std::uint64_t> uint64();
    std::optional<std::span<const std::byte>> string();
    std::optional<std::string> text();
    bool empty() const { return rest_.empty(); }
    std::size_t remaining() const { return rest_.size(); }

  private:
    std::span<const std::byte> rest_;
};

class WireWriter {
  public:
    void byte(std::uint8_t value) { bytes_.push_back(std::byte{value}); }
    void uint32(std::uint32_t value);
    void string(std::span<const std::byte> value);
    void string(std::string_view value);
    const std::vector<std::byte>& bytes() const { return bytes_; }
    // Moves the buffer out; bytes() looks at it without giving it up.
    std::vector<std::byte> take() { return std::move(bytes_); }

  private:
    std::vector<std::byte> bytes_;
};

inline std::span<const std::byte> as_bytes(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// No encoding check; the view lives only as long as the bytes do.
inline std::string_view as_text(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tidewell
