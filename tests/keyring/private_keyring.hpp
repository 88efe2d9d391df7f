#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tidewell::test_support {

// A throw-away Secret Service for this test process: a private D-Bus session bus (no
// activation, so nothing but what we start answers on it) with gnome-keyring-daemon on it,
// its keyring files in a temporary home and unlocked with a throw-away password. The
// process's DBUS_SESSION_BUS_ADDRESS points at it while the tests run; both daemons are
// stopped by their process ids at the end.
class PrivateKeyring : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

    // Restarts the keyring daemon; without `unlocked` the keyring stays locked, and with no
    // prompter on the bus it cannot be unlocked.
    void restart_daemon(bool unlocked);
    // Stops the keyring daemon, leaving the bus without a Secret Service.
    void stop_daemon();

    const std::filesystem::path& root() const { return root_; }
    const std::string& bus_address() const { return bus_address_; }

    // The one instance main() registers.
    static PrivateKeyring& instance();

  private:
    void start_daemon(bool unlocked);

    std::filesystem::path root_;
    std::string bus_address_;
    pid_t bus_pid_ = -1;
    pid_t daemon_pid_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

struct CommandResult {
    int exit_code = -1;
    std::string output;  // standard output only
};

// Runs `argv` (no shell) and collects its standard output; `input` goes to its standard input.
CommandResult run_command(const std::vector<std::string>& argv, const std::string& input = "");

// `secret-tool lookup` for the attributes of one login as the keyring sees them.
std::optional<std::string> keyring_lookup(const std::string& host, int port,
                                          const std::string& user, const std::string& role);

// Sets environment variables for one scope and puts the old values back afterwards.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

    void set(const char* name, const std::string& value);
    void unset(const char* name);

  private:
    void remember(const char* name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tidewell::test_support
