#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

#include "tests/app/fixture_system.hpp"

namespace tidewell::test_support {

namespace {

// Sets variables for a while and puts their old values back.
class Variables {
  public:
    ~Variables() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

    void set(const char* name, const std::string& value) {
        save(name);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        save(name);
        ::unsetenv(name);
    }

  private:
    void save(const char* name) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

std::filesystem::path make_private_temp_dir(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return pattern;
}

FileId file_id(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

struct KeyringOutOfReach::Saved {
    Variables variables;
};

// Without a session bus the Secret Service cannot be reached; libsecret looks for the bus in
// the runtime folder as well.
KeyringOutOfReach::KeyringOutOfReach(const std::filesystem::path& runtime_dir)
    : saved_(std::make_unique<Saved>()) {
    saved_->variables.unset("DBUS_SESSION_BUS_ADDRESS");
    saved_->variables.set("XDG_RUNTIME_DIR", runtime_dir.string());
}

KeyringOutOfReach::~KeyringOutOfReach() = default;

struct TestHome::State {
    std::filesystem::path home;
    Variables variables;
};

TestHome::TestHome(const std::filesystem::path& scratch) : state_(std::make_unique<State>()) {
    state_->home = scratch / "home";
    std::filesystem::create_directories(state_->home);
    state_->variables.set("HOME", state_->home.string());
}

TestHome::~TestHome() = default;

const std::filesystem::path& TestHome::path() const {
    return state_->home;
}

// The home folder is the test's own: every name in it is free, and goes with the scratch
// folder.
std::filesystem::path TestHome::claim(const std::string& name) {
    return state_->home / name;
}

}  // namespace tidewell::test_support
