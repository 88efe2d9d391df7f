#include "ui/app/update/new_tab.hpp"

#include <filesystem>
#include <system_error>

#include "core/platform/paths.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/update/local_files.hpp"

namespace tidewell {
namespace {

std::string default_key_path() {
    const auto home = platform::home_dir();
    if (!home) {
        return {};
    }
    const std::filesystem::path key = std::filesystem::path(*home) / ".ssh" / "id_ed25519";
    std::error_code ec;
    return std::filesystem::exists(key, ec) ? key.string() : std::string{};
}

}  // namespace

ConnectionForm default_form(const std::string& config_dir, const ListedProfiles& listed) {
    ConnectionForm form;
    form.key_path = default_key_path();
    form.jump_key_path = form.key_path;
    form.profiles =
        listed ? reread_profiles(config_dir).value_or(*listed) : load_profiles(config_dir);
    return form;
}

Tab new_tab(std::uint64_t tab_id, const std::string& config_dir, const ListedProfiles& listed) {
    Tab tab;
    tab.tab_id = tab_id;
    tab.form = default_form(config_dir, listed);
    show_local_dir(tab, home_or_root());
    return tab;
}

ListedProfiles listed_profiles(const App& app) {
    if (app.tabs.empty()) {
        return std::nullopt;
    }
    return app.tabs.front().form.profiles;
}

}  // namespace tidewell
