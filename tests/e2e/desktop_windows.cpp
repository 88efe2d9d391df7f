/*
 * On Windows the Desktop uses the real profile and roaming data folders. It moves any existing
 * .ssh and config folders into a random temporary root and notes which entries the home folder
 * holds. On destruction it removes home entries created since, deletes the config folder, moves
 * the set-aside folders back to where they came from and deletes the root.
 */
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/base/text_conversion.hpp"
#include "core/platform/paths.hpp"
#include "tests/e2e/harness.hpp"

namespace tidewell::e2e {

struct Desktop::Restore {
    // Names of the home entries that existed when the Desktop was made. Anything else is removed
    // at the end.
    std::set<std::filesystem::path> home_entries;
    // The folders set aside, each with where it came from.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> set_aside;
};

namespace {

// Throws when the platform reports no such folder, naming which one was missing.
std::filesystem::path folder(const std::optional<std::string>& utf8, const char* what) {
    if (!utf8) {
        throw std::runtime_error(std::string("no ") + what + " folder");
    }
    return path_from_utf8(*utf8);
}

}  // namespace

Desktop::Desktop() : restore_(std::make_unique<Restore>()) {
    std::random_device random;
    // Two random numbers joined together make the root folder's name hard to collide with.
    root_ = std::filesystem::temp_directory_path() /
            ("tidewell-e2e-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(root_);
    home_ = folder(platform::home_dir(), "profile");
    config_dir_ = folder(platform::roaming_data_dir(), "roaming application data") / "quayline";
    const std::filesystem::path ours[] = {home_ / ".ssh", config_dir_};
    int n = 0;
    for (const auto& path : ours) {
        if (std::filesystem::exists(path)) {
            // Numbered names, set-aside-0 and set-aside-1, keep the two moved folders apart.
            const auto aside = root_ / ("set-aside-" + std::to_string(n++));
            std::filesystem::rename(path, aside);
            restore_->set_aside.emplace_back(aside, path);
        }
    }
    // The snapshot is taken after .ssh has been moved away, so a .ssh that a test creates counts
    // as new and is removed.
    for (const auto& entry : std::filesystem::directory_iterator(home_)) {
        restore_->home_entries.insert(entry.path().filename());
    }
}

Desktop::~Desktop() {
    std::error_code ignored;
    // The error-code overloads keep the destructor from throwing.
    for (const auto& entry : std::filesystem::directory_iterator(home_, ignored)) {
        if (!restore_->home_entries.contains(entry.path().filename())) {
            std::filesystem::remove_all(entry.path(), ignored);
        }
    }
    std::filesystem::remove_all(config_dir_, ignored);
    for (const auto& [aside, path] : restore_->set_aside) {
        // Clears whatever is at the original path before moving the saved folder back, so the
        // rename does not land on a folder a test created.
        std::filesystem::remove_all(path, ignored);
        std::filesystem::rename(aside, path, ignored);
    }
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace tidewell::e2e
