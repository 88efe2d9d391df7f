#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/secret_store.hpp"
#include "core/ssh/connect_params.hpp"
#include "ui/app/model/state.hpp"
#include "ui/app/saved/profiles.hpp"

namespace tidewell::app {

// A port text as an unsigned 16-bit decimal number; 22 when it does not parse.
std::uint16_t port_or_default(std::string_view text);

// The form's "username@host" text, used for tab titles and automatic profile names.
std::string user_at_host(const ConnectionForm& form);

ssh::ConnectParams connect_params_from_form(const ConnectionForm& form);

// The logins the form logs in to by password while their password field is empty: the
// passwords the system keyring may hold for it.
std::vector<platform::SecretLogin> keyring_logins(const ConnectionForm& form);

// Passphrases never enter a profile.
ConnectionProfile profile_from_form(const ConnectionForm& form, std::string name);

// Copies the first profile with exactly this name into the form; false when there is none.
bool load_profile_into_form(ConnectionForm& form, const std::string& name);
// Copies this very profile into the form (`profile` may be an element of form.profiles).
void load_profile_into_form(ConnectionForm& form, const ConnectionProfile& profile);

}  // namespace tidewell::app
