/*
 * Reads and writes the saved connection list in "connections.json" under the config folder, and
 * can fall back to a legacy file in a sibling folder. Both parsers are strict: one malformed
 * record rejects the whole file, except that legacy records with an empty host are dropped. Saving
 * replaces every password with a marker before serialising, so the file holds no password, and
 * loading clears those markers so the keyring read can fill them. load_profiles falls back on any
 * failure, while reread_profiles and import_legacy_profiles tell a missing or empty file apart
 * from one that cannot be read.
 */
#include "ui/app/persist/profiles_file.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/base/text_conversion.hpp"

#include "ui/app/persist/config_file_io.hpp"
#include "ui/app/persist/profile_passwords.hpp"
#include "ui/app/persist/strict_json.hpp"

namespace tidewell::app {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Stands in the file for a password kept in the system keychain. The legacy tool wrote the
// same marker, but its entries belong to that tool and cannot be read.
constexpr std::string_view KEYCHAIN_MARKER = "__keychain__";

std::string profiles_path(const std::string& config_dir) {
    // A plain "/" join, e.g. "cfg/app" gives "cfg/app/connections.json".
    return config_dir + "/connections.json";
}

// The legacy tool's folder sits beside ours in the same roaming folder. The system's path
// rules find that folder, so a Windows one named with backslashes is found as well.
std::string legacy_profiles_path(const std::string& config_dir) {
    std::filesystem::path roaming = path_from_utf8(config_dir).parent_path();
    // A bare folder name has an empty parent, so "." keeps the legacy path relative to the working
    // folder.
    if (roaming.empty()) {
        roaming = ".";
    }
    // E.g. a config folder "R/app" gives "R/ferrydeck/connections.json".
    return path_to_utf8(roaming / "ferrydeck" / "connections.json");
}

// The profiles of "connections.json" when it holds any.
std::optional<std::vector<ConnectionProfile>> read_profiles_file(const std::string& config_dir) {
    if (auto text = read_whole_file(profiles_path(config_dir))) {
        auto profiles = parse_profiles(*text);
        // A file that parses to `[]` is treated like a missing or bad one, so load_profiles moves
        // on to the legacy file.
        if (profiles && !profiles->empty()) {
            return profiles;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<ConnectionProfile>> read_legacy_file(const std::string& config_dir) {
    auto text = read_whole_file(legacy_profiles_path(config_dir));
    // Nothing when the legacy file is missing, unreadable or fails to parse.
    return text ? parse_legacy_profiles(*text) : std::nullopt;
}

// Reads the tagged auth value: the bare string "Agent", or an object with exactly one key,
// "Password" or "KeyFile", whose value is text. E.g. {"KeyFile": "id"} gives a KeyFile, while
// {"Password": "x", "KeyFile": "y"} fails the size check.
std::optional<ProfileAuth> read_auth(const json& value) {
    if (value.is_string()) {
        if (value.get<std::string>() == "Agent") {
            return ProfileAuth{ProfileAuth::Agent{}};
        }
        return std::nullopt;
    }
    if (!value.is_object() || value.size() != 1) {
        return std::nullopt;
    }
    if (const json* password = find_key(value, "Password")) {
        auto text = text_value(*password);
        return text ? std::optional(ProfileAuth{ProfileAuth::Password{*text}}) : std::nullopt;
    }
    if (const json* key = find_key(value, "KeyFile")) {
        auto text = text_value(*key);
        return text ? std::optional(ProfileAuth{ProfileAuth::KeyFile{*text}}) : std::nullopt;
    }
    return std::nullopt;
}

// The fields a profile and its jump host share; false when one is missing or invalid.
bool read_endpoint(const json& object, std::string& host, std::uint16_t& port,
                   std::string& username, ProfileAuth& auth) {
    // All four keys must be present; a missing one returns false before any value is read.
    const json* host_value = find_key(object, "host");
    const json* port_value_json = find_key(object, "port");
    const json* username_value = find_key(object, "username");
    const json* auth_value = find_key(object, "auth");
    if (!host_value || !port_value_json || !username_value || !auth_value) {
        return false;
    }
    auto read_host = text_value(*host_value);
    auto read_port = port_value(*port_value_json);
    auto read_username = text_value(*username_value);
    auto read_auth_value = read_auth(*auth_value);
    if (!read_host || !read_port || !read_username || !read_auth_value) {
        return false;
    }
    // The outputs are assigned only after all four fields have read, so a false return leaves the
    // caller's fields untouched.
    host = std::move(*read_host);
    port = *read_port;
    username = std::move(*read_username);
    auth = std::move(*read_auth_value);
    return true;
}

// A jump host must be an object with the same four endpoint fields; a string or array is rejected.
std::optional<JumpHostConfig> read_jump_host(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    JumpHostConfig jump;
    if (!read_endpoint(value, jump.host, jump.port, jump.username, jump.auth)) {
        return std::nullopt;
    }
    return jump;
}

// A profile needs "name" plus the endpoint fields. "favorite" is optional but must be a boolean
// when present, and "jump_host" may be absent or null for none.
std::optional<ConnectionProfile> read_profile(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    ConnectionProfile profile;
    const json* name = find_key(value, "name");
    auto read_name = name ? text_value(*name) : std::nullopt;
    if (!read_name) {
        return std::nullopt;
    }
    profile.name = std::move(*read_name);
    if (!read_endpoint(value, profile.host, profile.port, profile.username, profile.auth)) {
        return std::nullopt;
    }
    if (const json* favorite = find_key(value, "favorite")) {
        auto read_favorite = bool_value(*favorite);
        if (!read_favorite) {
            return std::nullopt;
        }
        profile.favorite = *read_favorite;
    }
    // Null counts as no jump host, while a present but invalid one rejects the whole profile.
    if (const json* jump = find_key(value, "jump_host"); jump && !jump->is_null()) {
        profile.jump_host = read_jump_host(*jump);
        if (!profile.jump_host) {
            return std::nullopt;
        }
    }
    return profile;
}

// One legacy record converted; an empty host gives a profile the caller drops.
std::optional<ConnectionProfile> read_legacy_profile(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    // Fields the legacy record lacks keep ConnectionProfile's defaults.
    ConnectionProfile profile;
    const json* name = find_key(value, "name");
    const json* host = find_key(value, "host");
    auto read_name = name ? text_value(*name) : std::nullopt;
    auto read_host = host ? text_value(*host) : std::nullopt;
    if (!read_name || !read_host) {
        return std::nullopt;
    }
    profile.name = std::move(*read_name);
    profile.host = std::move(*read_host);

    // "user" and "port" are optional, but a present value of the wrong kind rejects the record.
    if (const json* user = find_key(value, "user")) {
        auto read_user = text_value(*user);
        if (!read_user) {
            return std::nullopt;
        }
        profile.username = std::move(*read_user);
    }
    if (const json* port = find_key(value, "port")) {
        auto read_port = port_value(*port);
        if (!read_port) {
            return std::nullopt;
        }
        profile.port = *read_port;
    }
    // Text or null; null and absent mean the same.
    auto optional_text = [&](const char* key, std::optional<std::string>& out) {
        const json* field = find_key(value, key);
        if (field == nullptr || field->is_null()) {
            return true;
        }
        // A non-text value leaves `out` empty and returns false, which rejects the record.
        out = text_value(*field);
        return out.has_value();
    };
    std::optional<std::string> key_path;
    std::optional<std::string> password;
    if (!optional_text("key_path", key_path) || !optional_text("password", password)) {
        return std::nullopt;
    }
    bool use_agent = false;
    if (const json* agent = find_key(value, "use_agent")) {
        auto read_agent = bool_value(*agent);
        if (!read_agent) {
            return std::nullopt;
        }
        use_agent = *read_agent;
    }

    // Auth is chosen by precedence: use_agent, then a non-empty key path, then a real password,
    // with Agent when none applies. E.g. use_agent false, key_path "" and password "__keychain__"
    // becomes Agent, since the marker's keyring entry cannot be read.
    if (use_agent) {
        profile.auth.method = ProfileAuth::Agent{};
    } else if (key_path && !key_path->empty()) {
        profile.auth.method = ProfileAuth::KeyFile{*key_path};
    } else if (password && !password->empty() && *password != KEYCHAIN_MARKER) {
        profile.auth.method = ProfileAuth::Password{*password};
    } else {
        profile.auth.method = ProfileAuth::Agent{};
    }
    return profile;
}

// Writes the same shape read_auth accepts: {"Password": text}, {"KeyFile": path} or the string
// "Agent".
ordered_json auth_json(const ProfileAuth& auth) {
    if (auto* password = std::get_if<ProfileAuth::Password>(&auth.method)) {
        return ordered_json{{"Password", password->password}};
    }
    if (auto* key = std::get_if<ProfileAuth::KeyFile>(&auth.method)) {
        return ordered_json{{"KeyFile", key->key_path}};
    }
    return "Agent";
}

// True for any auth other than KeyFile, so only key paths are checked.
bool key_path_is_utf8(const ProfileAuth& auth) {
    auto* key = std::get_if<ProfileAuth::KeyFile>(&auth.method);
    return key == nullptr || is_valid_utf8(key->key_path);
}

}  // namespace

// Appends a fixed folder name to the roaming folder, or to "." when none is given.
std::string config_dir_in(const std::optional<std::string>& roaming) {
    return roaming.value_or(".") + "/quayline";
}

std::optional<std::vector<ConnectionProfile>> parse_profiles(std::string_view text) {
    // A top level that is not an array fails, and one invalid record fails the whole list.
    auto json = parse_strict_json(text);
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    std::vector<ConnectionProfile> profiles;
    // Reserved for every element, since a kept result holds exactly one profile per record.
    profiles.reserve(json->size());
    for (const auto& value : *json) {
        auto profile = read_profile(value);
        if (!profile) {
            return std::nullopt;
        }
        profiles.push_back(std::move(*profile));
    }
    return profiles;
}

std::optional<std::vector<ConnectionProfile>> parse_legacy_profiles(std::string_view text) {
    auto json = parse_strict_json(text);
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    std::vector<ConnectionProfile> profiles;
    for (const auto& value : *json) {
        auto profile = read_legacy_profile(value);
        if (!profile) {
            return std::nullopt;
        }
        // A record with an empty host is dropped rather than failing the file; any other invalid
        // record still fails it.
        if (!profile->host.empty()) {
            profiles.push_back(std::move(*profile));
        }
    }
    return profiles;
}

Result<std::string> profiles_json(const std::vector<ConnectionProfile>& profiles) {
    ordered_json list = ordered_json::array();
    for (const auto& profile : profiles) {
        // Checked before any entry is built, so one non-UTF-8 key path, main or jump, fails the
        // whole list.
        if (!key_path_is_utf8(profile.auth) ||
            (profile.jump_host && !key_path_is_utf8(profile.jump_host->auth))) {
            return std::unexpected("path contains invalid UTF-8 characters");
        }
        ordered_json entry;
        entry["name"] = profile.name;
        entry["host"] = profile.host;
        entry["port"] = profile.port;
        entry["username"] = profile.username;
        entry["auth"] = auth_json(profile.auth);
        // Always written, although read_profile treats it as optional.
        entry["favorite"] = profile.favorite;
        // A profile without a jump host gets no "jump_host" key at all, which read_profile reads
        // back as none.
        if (profile.jump_host) {
            const JumpHostConfig& jump = *profile.jump_host;
            ordered_json jump_entry;
            jump_entry["host"] = jump.host;
            jump_entry["port"] = jump.port;
            jump_entry["username"] = jump.username;
            jump_entry["auth"] = auth_json(jump.auth);
            entry["jump_host"] = std::move(jump_entry);
        }
        list.push_back(std::move(entry));
    }
    // Other strings are not checked above, so their UTF-8 failure surfaces here as a generic
    // error.
    auto text = pretty_json(list);
    if (!text) {
        return std::unexpected("text contains invalid UTF-8 characters");
    }
    return std::move(*text);
}

namespace {

// The keyring's entries are read on demand, off the window's thread.
std::vector<ConnectionProfile> without_markers(std::vector<ConnectionProfile> profiles) {
    // Only passwords equal to the marker are cleared; a real password a legacy record carried
    // stays in the profile.
    for_each_password(profiles, [](const platform::SecretLogin&, std::string& password) {
        if (password == KEYCHAIN_MARKER) {
            password.clear();
        }
    });
    return profiles;
}

// Whether "connections.json" is absent, as opposed to present but not readable.
bool profiles_file_missing(const std::string& config_dir) {
    // The error_code overload reports a missing file as not_found without throwing; any other
    // failure, such as a denied permission, gives a different type and counts as present.
    std::error_code ec;
    return std::filesystem::status(path_from_utf8(profiles_path(config_dir)), ec).type() ==
           std::filesystem::file_type::not_found;
}

// The profiles of "connections.json" as they are: none when it is missing or holds `[]`,
// nothing when it exists but cannot be read whole or parsed.
std::optional<std::vector<ConnectionProfile>> read_profiles_whole(const std::string& config_dir) {
    if (profiles_file_missing(config_dir)) {
        // Missing reads as an empty list, the same as a file holding `[]`.
        return std::vector<ConnectionProfile>{};
    }
    auto text = read_whole_file(profiles_path(config_dir));
    // Present but unreadable or unparsable gives nothing, which callers keep apart from empty.
    return text ? parse_profiles(*text) : std::nullopt;
}

}  // namespace

// Unlike load_profiles, an own file that exists but cannot be read gives nothing rather than the
// legacy list. Only a missing or empty own file falls back, and a failed legacy read then yields
// an empty list.
std::optional<std::vector<ConnectionProfile>> reread_profiles(const std::string& config_dir) {
    auto own = read_profiles_whole(config_dir);
    if (!own) {
        return std::nullopt;
    }
    if (own->empty()) {
        // E.g. own file `[]` and no legacy file gives an empty list, not nothing.
        own = read_legacy_file(config_dir).value_or(std::vector<ConnectionProfile>{});
    }
    return without_markers(std::move(*own));
}

// Falls back to the legacy file whenever the own file is missing, empty, unreadable or invalid,
// and returns an empty list when that fails too.
std::vector<ConnectionProfile> load_profiles(const std::string& config_dir) {
    auto profiles = read_profiles_file(config_dir);
    if (!profiles) {
        profiles = read_legacy_file(config_dir);
    }
    if (!profiles) {
        return {};
    }
    return without_markers(std::move(*profiles));
}

// Copies the legacy list into "connections.json" and returns it only when the own file is missing
// or `[]`, the legacy file parses and the save succeeds; any other case returns nothing.
std::optional<std::vector<ConnectionProfile>> import_legacy_profiles(
    const std::string& config_dir) {
    // Only a missing file or one holding `[]` makes room for the import: a file caught
    // half-written still holds the user's profiles.
    if (auto own = read_profiles_whole(config_dir); !own || !own->empty()) {
        return std::nullopt;
    }
    auto imported = read_legacy_file(config_dir);
    if (!imported) {
        return std::nullopt;
    }
    // Written even when empty, so the import runs once.
    if (!save_profiles(config_dir, *imported)) {
        // A failed save reports nothing imported, even though the legacy list was read.
        return std::nullopt;
    }
    return imported;
}

Result<void> save_profiles(const std::string& config_dir,
                           const std::vector<ConnectionProfile>& profiles) {
    // The config folder may not exist on a first save, so it is created with its parents first.
    if (auto created = create_directories(config_dir); !created) {
        return std::unexpected(created.error());
    }
    // Every password stands for the keyring's entry of its login: one typed now goes there
    // beside this write, and an empty one (the keyring could not be read) keeps whatever an
    // earlier save stored.
    auto for_file = profiles;
    // The copy is masked, so the caller's list keeps its typed passwords.
    for_each_password(for_file, [](const platform::SecretLogin&, std::string& password) {
        // Every password visited becomes the marker, empty or not, so each reads back as the
        // marker and is cleared on load.
        password = KEYCHAIN_MARKER;
    });
    auto text = profiles_json(for_file);
    if (!text) {
        return std::unexpected(text.error());
    }
    // No password is written, but the file still says who logs in where and how.
    return replace_file(profiles_path(config_dir), *text, FileAccess::OwnerOnly);
}

}  // namespace tidewell::app
