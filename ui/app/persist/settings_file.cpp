/*
 * Stores the theme and the optional install mode in "settings.json" in the configuration folder.
 * parse_settings requires a known theme name and treats a missing or null install mode as unset.
 * settings_json always writes both keys, with the mode as null when it is unset. load_settings
 * turns any read or parse failure into default Settings, and save_theme rereads the file first so
 * that changing the theme keeps the stored install mode.
 */
#include "ui/app/persist/settings_file.hpp"

#include "ui/app/persist/config_file_io.hpp"
#include "ui/app/persist/profiles_file.hpp"
#include "ui/app/persist/strict_json.hpp"

namespace tidewell::app {

namespace {

// Any value other than Portable is written as "Installed".
std::string_view install_mode_name(InstallMode mode) {
    return mode == InstallMode::Portable ? "Portable" : "Installed";
}

std::optional<InstallMode> install_mode_from_name(std::string_view name) {
    if (name == "Portable") {
        return InstallMode::Portable;
    }
    if (name == "Installed") {
        return InstallMode::Installed;
    }
    return std::nullopt;
}

std::string settings_path(const std::string& config_dir) {
    return config_dir + "/settings.json";
}

}  // namespace

// An unknown theme name rejects the whole file, as does an install mode that is present, not null,
// and not exactly "Portable" or "Installed". load_settings then falls back to the defaults for
// both fields.
std::optional<Settings> parse_settings(std::string_view text) {
    auto json = parse_strict_json(text);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    Settings settings;

    const nlohmann::json* theme = find_key(*json, "theme");
    if (theme == nullptr) {
        return std::nullopt;
    }
    auto theme_text = text_value(*theme);
    auto parsed_theme = theme_text ? ui::theme_from_name(*theme_text) : std::nullopt;
    if (!parsed_theme) {
        return std::nullopt;
    }
    settings.theme = *parsed_theme;

    if (const nlohmann::json* mode = find_key(*json, "install_mode"); mode && !mode->is_null()) {
        auto mode_text = text_value(*mode);
        settings.install_mode = mode_text ? install_mode_from_name(*mode_text) : std::nullopt;
        if (!settings.install_mode) {
            return std::nullopt;
        }
    }
    return settings;
}

std::string settings_json(const Settings& settings) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["theme"] = ui::theme_name(settings.theme);
    json["install_mode"] = settings.install_mode
                               ? nlohmann::ordered_json(install_mode_name(*settings.install_mode))
                               : nlohmann::ordered_json(nullptr);
    // Only fixed ASCII names go in, so the dump cannot fail.
    return pretty_json(json).value_or(std::string());
}

Settings load_settings(const std::string& config_dir) {
    auto text = read_whole_file(settings_path(config_dir));
    if (!text) {
        return {};
    }
    return parse_settings(*text).value_or(Settings{});
}

void save_settings(const std::string& config_dir, std::optional<InstallMode> install_mode,
                   ui::AppTheme theme) {
    // Failures stay silent by design: the values in memory are what the user sees.
    (void)create_directories(config_dir);
    (void)replace_file(settings_path(config_dir), settings_json(Settings{install_mode, theme}),
                       FileAccess::Default);
}

// This is a read-modify-write. If the file is unreadable or invalid, the stored mode comes back
// unset, and the rewrite records no install mode.
void save_theme(const std::string& config_dir, ui::AppTheme theme) {
    save_settings(config_dir, load_settings(config_dir).install_mode, theme);
}

}  // namespace tidewell::app
