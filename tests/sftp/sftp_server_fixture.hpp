/*
 * Helpers for SFTP tests: a temporary folder removed with its contents when the object goes,
 * byte-exact file reads and writes, a position-dependent byte pattern, and a session wired to a
 * local OpenSSH sftp-server process. open_server_session spawns the server with its start folder
 * given by -d. It starts the SFTP client on that process stream and wraps it in a RemoteSession.
 * On any failure it records a non-fatal test failure and returns null, so callers must check the
 * pointer before using it.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/session/remote_session.hpp"
#include "core/sftp/process_stream.hpp"
#include "core/sftp/sftp_client.hpp"

namespace tidewell::testing {

inline constexpr const char* SFTP_SERVER = "/usr/lib/openssh/sftp-server";

// A throw-away folder, removed with everything in it.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tidewell-sftp-XXXXXX");
        // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is held in a
        // mutable string rather than in the path itself.
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes that differ from position to position, so misplaced chunks show.
inline std::string pattern_bytes(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Example: byte 1 is 131 and byte 2 is 262 & 0xff = 6. From index 4093 on, the i / 4093
        // term adds 1, so the sequence does not simply repeat every 256 bytes.
        s[i] = static_cast<char>((i * 131 + i / 4093) & 0xff);
    }
    return s;
}

// OpenSSH's sftp-server over a socket pair, started in `dir` with any extra arguments (e.g.
// "-P", "remove" to deny requests).
inline session::SessionPtr open_server_session(const std::filesystem::path& dir,
                                               std::vector<std::string> extra_args = {}) {
    std::vector<std::string> args = {"-d", dir.string()};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    auto stream = sftp::spawn_process_stream(SFTP_SERVER, args);
    EXPECT_TRUE(stream.has_value()) << stream.error();
    if (!stream) {
        return nullptr;
    }
    auto client = sftp::start_sftp(std::move(*stream));
    EXPECT_TRUE(client.has_value()) << client.error();
    if (!client) {
        return nullptr;
    }
    return std::make_shared<const session::RemoteSession>(
        session::RemoteSession{std::move(*client), nullptr});
}

}  // namespace tidewell::testing
