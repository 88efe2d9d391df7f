#include <gtest/gtest.h>

#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <windows.h>

#include "core/base/text_conversion.hpp"
#include "core/platform/paths.hpp"
#include "tests/app/fixture_system.hpp"

namespace tidewell::test_support {

namespace fs = std::filesystem;

namespace {

std::set<fs::path> names_in(const fs::path& dir) {
    std::set<fs::path> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir, ignored)) {
        names.insert(entry.path().filename());
    }
    return names;
}

}  // namespace

// The temporary folder lies in the user's profile, whose access list keeps other users out.
fs::path make_private_temp_dir(const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(random()));
        if (fs::create_directory(dir)) {
            return dir;
        }
    }
    throw std::runtime_error("no free temporary folder name for " + prefix);
}

FileId file_id(const fs::path& path) {
    HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known) {
        return {};
    }
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

struct KeyringOutOfReach::Saved {};

// The Credential Manager is found through no variable, so it cannot be swapped for a test's
// own. The tests on these fixtures look at the keyring tasks the update logic returns and
// never run them; the Windows tests that do store passwords run in a throw-away Wine prefix.
KeyringOutOfReach::KeyringOutOfReach(const fs::path&) {}

KeyringOutOfReach::~KeyringOutOfReach() = default;

struct TestHome::State {
    fs::path home;
    // Where the user's entries wait meanwhile: a folder removed only once it is empty again.
    fs::path aside;
    std::set<fs::path> claimed;
    std::vector<fs::path> set_aside;
    std::set<fs::path> names_before;
};

// The profile folder is a known folder, which no environment variable moves.
TestHome::TestHome(const fs::path&) : state_(std::make_unique<State>()) {
    const auto home = platform::home_dir();
    if (!home) {
        throw std::runtime_error("no profile folder");
    }
    state_->home = path_from_utf8(*home);
    state_->aside = make_private_temp_dir("tidewell-set-aside-");
    state_->names_before = names_in(state_->home);
    // The user's keys would fill the form's key field.
    claim(".ssh");
}

TestHome::~TestHome() {
    std::error_code error;
    for (const fs::path& name : state_->claimed) {
        fs::remove_all(state_->home / name, error);
    }
    for (const fs::path& name : state_->set_aside) {
        fs::rename(state_->aside / name, state_->home / name, error);
        if (error) {
            ADD_FAILURE() << "could not put back " << (state_->home / name).string() << ": "
                          << error.message() << "; it waits in " << state_->aside.string();
        }
    }
    fs::remove(state_->aside, error);
    // Anything else the test made or removed in the real home folder is reported, not undone:
    // what appeared may be the user's.
    const std::set<fs::path> names_after = names_in(state_->home);
    for (const fs::path& name : names_after) {
        if (!state_->names_before.contains(name)) {
            ADD_FAILURE() << "the test left " << name.string() << " in the home folder";
        }
    }
    for (const fs::path& name : state_->names_before) {
        if (!names_after.contains(name)) {
            ADD_FAILURE() << "the test removed " << name.string() << " from the home folder";
        }
    }
}

const fs::path& TestHome::path() const {
    return state_->home;
}

std::filesystem::path TestHome::claim(const std::string& name) {
    const fs::path path = state_->home / name;
    if (state_->claimed.contains(name)) {
        return path;
    }
    // Claimed only once the user's entry is safe: the end removes whatever a claimed name
    // holds.
    if (fs::exists(fs::symlink_status(path))) {
        fs::rename(path, state_->aside / name);
        state_->set_aside.push_back(name);
    }
    state_->claimed.insert(name);
    return path;
}

}  // namespace tidewell::test_support
