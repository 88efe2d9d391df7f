/*
 * Translates between the connection form's text fields and the typed values built from them: SSH
 * connect parameters, saved profiles, and the keyring logins whose passwords to look up. Port
 * texts are parsed strictly, with 22 for anything that is not a plain decimal number in range. A
 * jump host counts only when it is enabled and its host has a non-blank character. Loading a
 * profile writes the form back, resetting the jump fields to defaults when the profile has no jump
 * host.
 */
#include "ui/app/model/form_profile.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tidewell::app {
namespace {

// Only the fields of the chosen method are kept; Agent, and any value outside the three cases,
// falls through to agent authentication.
ssh::Credentials credentials_from(AuthMethod method, const std::string& password,
                                  const std::string& key_path, const std::string& passphrase) {
    switch (method) {
        case AuthMethod::Password:
            return {ssh::Credentials::Password{password}};
        case AuthMethod::KeyFile:
            return {ssh::Credentials::KeyFile{key_path, passphrase}};
        case AuthMethod::Agent:
            break;
    }
    return {ssh::Credentials::Agent{}};
}

// Same choice as credentials_from, but with no passphrase parameter, so a key passphrase cannot
// reach a profile.
ProfileAuth profile_auth_from(AuthMethod method, const std::string& password,
                              const std::string& key_path) {
    switch (method) {
        case AuthMethod::Password:
            return {ProfileAuth::Password{password}};
        case AuthMethod::KeyFile:
            return {ProfileAuth::KeyFile{key_path}};
        case AuthMethod::Agent:
            break;
    }
    return {ProfileAuth::Agent{}};
}

// Enabled with a blank host, e.g. "  ", counts as no jump host at all.
bool has_jump(const ConnectionForm& form) {
    return form.jump_enabled &&
           form.jump_host.find_first_not_of(" \t\r\n\f\v") != std::string::npos;
}

// Loads one stored authentication into a method and its password or key-path field.
void load_auth(const ProfileAuth& auth, AuthMethod& method, std::string& password,
               std::string& key_path) {
    // Only the field of the stored method is overwritten; the other field keeps whatever it held
    // before.
    if (const auto* p = std::get_if<ProfileAuth::Password>(&auth.method)) {
        method = AuthMethod::Password;
        password = p->password;
    } else if (const auto* k = std::get_if<ProfileAuth::KeyFile>(&auth.method)) {
        method = AuthMethod::KeyFile;
        key_path = k->key_path;
    } else {
        method = AuthMethod::Agent;
    }
}

}  // namespace

std::uint16_t port_or_default(std::string_view text) {
    // One leading "+" is accepted, as by the usual unsigned integer parsers; nothing else.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    // Every remaining character must be a digit, so "", "+", "-1", " 22" and "2 2" all give 22.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return 22;
    }
    std::uint16_t port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Out-of-range values also give 22: "65536" overflows std::uint16_t and from_chars reports
    // result_out_of_range. "0" parses and is returned as port 0.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return 22;
    }
    return port;
}

std::string user_at_host(const ConnectionForm& form) {
    return form.username + "@" + form.host;
}

ssh::ConnectParams connect_params_from_form(const ConnectionForm& form) {
    ssh::ConnectParams params;
    params.host = form.host;
    params.port = port_or_default(form.port);
    params.username = form.username;
    params.credentials =
        credentials_from(form.auth_method, form.password, form.key_path, form.key_passphrase);
    if (has_jump(form)) {
        params.jump = ssh::JumpParams{
            .host = form.jump_host,
            .port = port_or_default(form.jump_port),
            .username = form.jump_username,
            .credentials = credentials_from(form.jump_auth_method, form.jump_password,
                                            form.jump_key_path, form.jump_key_passphrase),
        };
    }
    return params;
}

std::vector<platform::SecretLogin> keyring_logins(const ConnectionForm& form) {
    std::vector<platform::SecretLogin> logins;
    // Only an empty password field asks the keyring: a typed password is used as it is. The login
    // is keyed by host, parsed port and username.
    if (form.auth_method == AuthMethod::Password && form.password.empty()) {
        logins.push_back(
            {form.host, port_or_default(form.port), form.username, platform::SecretRole::Main});
    }
    // The jump login is asked for only when the jump counts per has_jump, and carries the Jump
    // role so its answer is told apart from the main login's.
    if (has_jump(form) && form.jump_auth_method == AuthMethod::Password &&
        form.jump_password.empty()) {
        logins.push_back({form.jump_host, port_or_default(form.jump_port), form.jump_username,
                          platform::SecretRole::Jump});
    }
    return logins;
}

ConnectionProfile profile_from_form(const ConnectionForm& form, std::string name) {
    ConnectionProfile profile;
    profile.name = std::move(name);
    profile.host = form.host;
    profile.port = port_or_default(form.port);
    profile.username = form.username;
    profile.auth = profile_auth_from(form.auth_method, form.password, form.key_path);
    // A profile built from the form never starts as a favorite.
    profile.favorite = false;
    if (has_jump(form)) {
        profile.jump_host = JumpHostConfig{
            .host = form.jump_host,
            .port = port_or_default(form.jump_port),
            .username = form.jump_username,
            .auth =
                profile_auth_from(form.jump_auth_method, form.jump_password, form.jump_key_path),
        };
    }
    return profile;
}

bool load_profile_into_form(ConnectionForm& form, const std::string& name) {
    const auto found = std::ranges::find(form.profiles, name, &ConnectionProfile::name);
    if (found == form.profiles.end()) {
        return false;
    }
    // Passed as a copy, so the profile being read does not alias the form being written.
    load_profile_into_form(form, ConnectionProfile(*found));
    return true;
}

void load_profile_into_form(ConnectionForm& form, const ConnectionProfile& profile) {
    form.host = profile.host;
    form.port = std::to_string(profile.port);
    form.username = profile.username;
    form.selected_profile = profile.name;
    // The key passphrase fields are not touched, since profiles hold no passphrase.
    load_auth(profile.auth, form.auth_method, form.password, form.key_path);
    if (profile.jump_host) {
        const JumpHostConfig& jump = *profile.jump_host;
        form.jump_enabled = true;
        form.jump_host = jump.host;
        form.jump_port = std::to_string(jump.port);
        form.jump_username = jump.username;
        load_auth(jump.auth, form.jump_auth_method, form.jump_password, form.jump_key_path);
    } else {
        // With no jump host in the profile, the jump fields return to defaults: disabled, port
        // "22", key-file authentication, host, user, password and key path cleared.
        form.jump_enabled = false;
        form.jump_host.clear();
        form.jump_username.clear();
        form.jump_password.clear();
        form.jump_key_path.clear();
        form.jump_port = "22";
        form.jump_auth_method = AuthMethod::KeyFile;
    }
}

}  // namespace tidewell::app
