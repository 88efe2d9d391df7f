#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace tidewell::test {

// What the interop tests need of any SSH server they start: where it listens, how a user's key
// is let in (each server keeps keys its own way), and a way to cut every session.
class SshServer {
  public:
    virtual ~SshServer() = default;
    virtual const std::string& address() const = 0;
    virtual std::uint16_t port() const = 0;
    // Lets `user`, whose home folder is `home`, log in with the key of `public_key_line`.
    virtual std::expected<void, std::string> authorize_user(const std::string& user,
                                                            const std::filesystem::path& home,
                                                            const std::string& public_key_line) = 0;
    // Kills every session process; the listener keeps running.
    virtual void kill_sessions() = 0;
    virtual std::string log() const = 0;
};

}  // namespace tidewell::test
