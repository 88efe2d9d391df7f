/*
 * Gives each POSIX end-to-end test a fresh folder under /tmp and points HOME, XDG_CONFIG_HOME and
 * XDG_DATA_HOME into it. It also unsets the session bus address and the agent socket. Each listed
 * variable is recorded first, so the destructor can set it back or unset it, and then deletes the
 * folder.
 */
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "tests/e2e/harness.hpp"

namespace tidewell::e2e {

namespace {

// Each of these is recorded in the constructor before it is changed.
constexpr const char* ISOLATED_VARIABLES[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                              "DBUS_SESSION_BUS_ADDRESS", "SSH_AUTH_SOCK"};

}  // namespace

struct Desktop::Restore {
    std::vector<std::pair<std::string, std::optional<std::string>>> variables;
};

Desktop::Desktop() : restore_(std::make_unique<Restore>()) {
    std::string pattern = "/tmp/tidewell-e2e-XXXXXX";
    // mkdtemp overwrites the XXXXXX in the buffer, so pattern then holds the created path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    home_ = root_ / "home";
    // The config folder sits under the XDG_CONFIG_HOME set below.
    config_dir_ = root_ / "config" / "quayline";
    // mkdtemp creates the folder with mode 0700, and this widens it to 0755.
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
    for (const char* name : ISOLATED_VARIABLES) {
        const char* old = std::getenv(name);
        // nullopt marks a variable that was unset, so the destructor unsets it again.
        restore_->variables.emplace_back(name,
                                         old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("SSH_AUTH_SOCK");
}

Desktop::~Desktop() {
    for (const auto& [name, value] : restore_->variables) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    // Errors are collected rather than thrown, so cleanup in the destructor cannot throw.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace tidewell::e2e
