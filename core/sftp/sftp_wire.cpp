/*
 * Encodes outgoing SFTP packets and decodes replies. PacketWriter appends big-endian fields after
 * a 4-byte placeholder and writes the real length only in finish or finish_before. PacketReader
 * wraps WireReader and latches failure: after the first short read, later reads return zero or
 * empty, so parsers check ok() once.
 */
#include "core/sftp/sftp_wire.hpp"

#include <cstring>

namespace tidewell::sftp {

PacketWriter::PacketWriter(std::uint8_t type, std::size_t reserve) {
    // Room for the 4-byte length and the type byte on top of the caller's estimate.
    buf_.reserve(reserve + 5);
    // Placeholder for the length, overwritten by finish_before.
    buf_.resize(4);
    u8(type);
}

PacketWriter& PacketWriter::u8(std::uint8_t v) {
    buf_.push_back(std::byte{v});
    return *this;
}

PacketWriter& PacketWriter::u32(std::uint32_t v) {
    // Most significant byte first: 0x01020304 goes out as 01 02 03 04.
    for (int shift = 24; shift >= 0; shift -= 8) {
        buf_.push_back(std::byte(static_cast<std::uint8_t>(v >> shift)));
    }
    return *this;
}

PacketWriter& PacketWriter::u64(std::uint64_t v) {
    u32(static_cast<std::uint32_t>(v >> 32));
    return u32(static_cast<std::uint32_t>(v));
}

PacketWriter& PacketWriter::string(std::string_view s) {
    return bytes(std::as_bytes(std::span(s.data(), s.size())));
}

PacketWriter& PacketWriter::bytes(std::span<const std::byte> b) {
    u32(static_cast<std::uint32_t>(b.size()));
    buf_.insert(buf_.end(), b.begin(), b.end());
    return *this;
}

PacketWriter& PacketWriter::attrs(const SftpAttributes& a) {
    // uid/gid and atime/mtime travel as pairs on the wire, so their flag is set only when both
    // halves are present; a lone half is not sent.
    std::uint32_t flags = 0;
    if (a.size) {
        flags |= sftp::ATTR_SIZE;
    }
    if (a.uid && a.gid) {
        flags |= sftp::ATTR_UIDGID;
    }
    if (a.permissions) {
        flags |= sftp::ATTR_PERMISSIONS;
    }
    if (a.atime && a.mtime) {
        flags |= sftp::ATTR_ACMODTIME;
    }
    u32(flags);
    if (flags & sftp::ATTR_SIZE) {
        u64(*a.size);
    }
    if (flags & sftp::ATTR_UIDGID) {
        u32(*a.uid).u32(*a.gid);
    }
    if (flags & sftp::ATTR_PERMISSIONS) {
        u32(*a.permissions);
    }
    if (flags & sftp::ATTR_ACMODTIME) {
        u32(*a.atime).u32(*a.mtime);
    }
    return *this;
}

std::vector<std::byte> PacketWriter::finish() {
    return finish_before(0);
}

std::vector<std::byte> PacketWriter::finish_before(std::size_t following) {
    // Counts everything after the length field plus the bulk sent separately: a 13-byte head with
    // 4096 following gives 9 + 4096 = 4105.
    const auto length = static_cast<std::uint32_t>(buf_.size() - 4 + following);
    for (int i = 0; i < 4; ++i) {
        buf_[i] = std::byte(static_cast<std::uint8_t>(length >> (24 - 8 * i)));
    }
    return std::move(buf_);
}

std::uint8_t PacketReader::u8() {
    // Once ok_ is false the underlying reader is not touched again, so its position stays at the
    // first failure.
    return checked(ok_ ? wire_.byte() : std::nullopt);
}

std::uint32_t PacketReader::u32() {
    return checked(ok_ ? wire_.uint32() : std::nullopt);
}

std::uint64_t PacketReader::u64() {
    return checked(ok_ ? wire_.uint64() : std::nullopt);
}

std::span<const std::byte> PacketReader::string_view() {
    return checked(ok_ ? wire_.string() : std::nullopt);
}

std::string PacketReader::string() {
    const auto b = string_view();
    // On failure the span is empty, giving an empty string.
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

SftpAttributes PacketReader::attrs() {
    SftpAttributes a;
    const std::uint32_t flags = u32();
    if (flags & sftp::ATTR_SIZE) {
        a.size = u64();
    }
    if (flags & sftp::ATTR_UIDGID) {
        a.uid = u32();
        a.gid = u32();
    }
    if (flags & sftp::ATTR_PERMISSIONS) {
        a.permissions = u32();
    }
    if (flags & sftp::ATTR_ACMODTIME) {
        a.atime = u32();
        a.mtime = u32();
    }
    if (flags & sftp::ATTR_EXTENDED) {
        // Each pair takes at least 8 bytes, so a hostile count simply runs the reader dry.
        const std::uint32_t count = u32();
        // Extended pairs are read only to move past them; their contents are not kept.
        for (std::uint32_t i = 0; i < count && ok_; ++i) {
            string_view();
            string_view();
        }
    }
    return a;
}

}  // namespace tidewell::sftp
