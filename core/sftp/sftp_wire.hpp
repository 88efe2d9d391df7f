#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/ssh_wire.hpp"

namespace tidewell::sftp {

// SFTP version 3 (draft-ietf-secsh-filexfer-02) message types and flags.
inline constexpr std::uint32_t VERSION = 3;

enum PacketType : std::uint8_t {
    FXP_INIT = 1,
    FXP_VERSION = 2,
    FXP_OPEN = 3,
    FXP_CLOSE = 4,
    FXP_READ = 5,
    FXP_WRITE = 6,
    FXP_SETSTAT = 9,
    FXP_OPENDIR = 11,
    FXP_READDIR = 12,
    FXP_REMOVE = 13,
    FXP_MKDIR = 14,
    FXP_RMDIR = 15,
    FXP_REALPATH = 16,
    FXP_STAT = 17,
    FXP_RENAME = 18,
    FXP_STATUS = 101,
    FXP_HANDLE = 102,
    FXP_DATA = 103,
    FXP_NAME = 104,
    FXP_ATTRS = 105,
    FXP_EXTENDED = 200,
    FXP_EXTENDED_REPLY = 201,
};

enum StatusCode : std::uint32_t {
    FX_OK = 0,
    FX_EOF = 1,
    FX_NO_SUCH_FILE = 2,
    FX_PERMISSION_DENIED = 3,
    FX_FAILURE = 4,
    FX_BAD_MESSAGE = 5,
    FX_NO_CONNECTION = 6,
    FX_CONNECTION_LOST = 7,
    FX_OP_UNSUPPORTED = 8,
};

inline constexpr std::uint32_t ATTR_SIZE = 0x1;
inline constexpr std::uint32_t ATTR_UIDGID = 0x2;
inline constexpr std::uint32_t ATTR_PERMISSIONS = 0x4;
inline constexpr std::uint32_t ATTR_ACMODTIME = 0x8;
inline constexpr std::uint32_t ATTR_EXTENDED = 0x80000000;

inline constexpr std::uint32_t OPEN_READ = 0x1;
inline constexpr std::uint32_t OPEN_WRITE = 0x2;
inline constexpr std::uint32_t OPEN_APPEND = 0x4;
inline constexpr std::uint32_t OPEN_CREAT = 0x8;
inline constexpr std::uint32_t OPEN_TRUNC = 0x10;
inline constexpr std::uint32_t OPEN_EXCL = 0x20;

// File attributes as SFTP v3 carries them; absent fields were not sent.
struct SftpAttributes {
    std::optional<std::uint64_t> size;
    std::optional<std::uint32_t> uid;
    std::optional<std::uint32_t> gid;
    std::optional<std::uint32_t> permissions;
    std::optional<std::uint32_t> atime;
    std::optional<std::uint32_t> mtime;

    bool operator==(const SftpAttributes&) const = default;
};

// One name of a NAME reply.
struct SftpName {
    std::string filename;
    std::string longname;
    SftpAttributes attrs;
};

// Builds one packet: the 4-byte length is filled in by finish().
class PacketWriter {
  public:
    explicit PacketWriter(std::uint8_t type, std::size_t reserve = 64);

    PacketWriter& u8(std::uint8_t v);
    PacketWriter& u32(std::uint32_t v);
    PacketWriter& u64(std::uint64_t v);
    PacketWriter& string(std::string_view s);
    PacketWriter& bytes(std::span<const std::byte> b);  // as an SFTP string
    PacketWriter& attrs(const SftpAttributes& a);

    std::vector<std::byte> finish();  // leaves the writer empty
    // The packet's head, its length counting `following` bytes the caller sends after it.
    std::vector<std::byte> finish_before(std::size_t following);

  private:
    std::vector<std::byte> buf_;
};

// Reads a received packet body (RFC 4251 encoding, core/base/ssh_wire.hpp); every read is
// bounds-checked and a failed read leaves the reader failed, so callers check ok() once at
// the end.
class PacketReader {
  public:
    explicit PacketReader(std::span<const std::byte> data) : wire_(data) {}

    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::string string();
    // A string's bytes without copying; empty on failure.
    std::span<const std::byte> string_view();
    SftpAttributes attrs();

    bool ok() const { return ok_; }
    std::size_t remaining() const { return wire_.remaining(); }

  private:
    // The value read, or (once any read has failed) T's zero.
    template <typename T>
    T checked(std::optional<T> value) {
        ok_ = ok_ && value.has_value();
        return ok_ ? *value : T{};
    }

    WireReader wire_;
    bool ok_ = true;
};

}  // namespace tidewell::sftp
