/*
 * Builds new tabs and their connection forms. new_tab takes the next tab id, fills a default form
 * and lists the home folder in the local pane. Profiles come from read_form_profiles, which may
 * first import legacy profiles and queue a SavePasswords task with save number 0 (no report). When
 * the file cannot be read whole, the list from listed_profiles fills in.
 */
#include "ui/app/update/new_tab.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "core/platform/paths.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/update/local_files.hpp"

namespace tidewell::app {
namespace {

// Empty unless ~/.ssh/id_ed25519 exists, so the field only ever proposes a real key.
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

std::vector<ConnectionProfile> read_form_profiles(UpdateContext& ctx, std::uint64_t tab_id,
                                                  const ListedProfiles& listed) {
    // The file written holds no password: the keyring gets them, before any read of them the
    // form starts later.
    if (auto imported = import_legacy_profiles(ctx.app.config_dir);
        imported && !imported->empty()) {
        ctx.start(task::SavePasswords{tab_id, 0, std::move(*imported)});
    }
    if (listed) {
        // Unreadable file: keep the window's current list rather than an empty one.
        return reread_profiles(ctx.app.config_dir).value_or(*listed);
    }
    // No tab yet, so there is no list to fall back on.
    return load_profiles(ctx.app.config_dir);
}

ConnectionForm default_form(UpdateContext& ctx, std::uint64_t tab_id,
                            const ListedProfiles& listed) {
    ConnectionForm form;
    form.key_path = default_key_path();
    form.jump_key_path = form.key_path;
    form.profiles = read_form_profiles(ctx, tab_id, listed);
    return form;
}

Tab new_tab(UpdateContext& ctx, const ListedProfiles& listed) {
    Tab tab;
    // Post-increment: ids keep rising and are never reused, even after tabs close.
    tab.tab_id = ctx.app.next_tab_id++;
    tab.form = default_form(ctx, tab.tab_id, listed);
    show_local_dir(tab, home_or_root());
    return tab;
}

ListedProfiles listed_profiles(const App& app) {
    if (app.tabs.empty()) {
        return std::nullopt;
    }
    // Every form holds the same list, so the first tab's stands for all.
    return app.tabs.front().form.profiles;
}

}  // namespace tidewell::app
