#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/known_hosts/host_key_status.hpp"

namespace tidewell::known_hosts {

// Trust-on-first-use check of a server host key against an OpenSSH known_hosts file.
//
// `host` is the name the connection was made to, unchanged (no case folding, no
// resolution). `key_text` is the key in OpenSSH one-line form without comment: the
// algorithm name, one space, the Base64 of the public key blob (e.g. what libssh's
// ssh_key_type_to_char / ssh_pki_export_pubkey_base64 give, joined by a space).
//
// The file is read afresh on every call; nothing is kept between calls and nothing is
// logged. A new host, or a new key type of a known host, is recorded by appending
// "<lookup name> <key text>\n", creating the folders (0700) and the file (0600) when
// missing. Nothing is written, and the outcome is AppendFailed, for a key text of any other
// shape or for a name that would not read back as exactly one entry for itself (line
// breaks, blanks, commas, wildcards, a leading "!", "#", "@" or "|").
//
// Only Known and Added accept the key (host_key_accepted). Thread-safe; never throws.

// The check against the user's own file (see user_known_hosts_path).
HostKeyStatus check_known_hosts(std::string_view host, std::uint16_t port,
                                std::string_view key_text);

// The same check against an explicit file.
HostKeyStatus check_known_hosts(const std::filesystem::path& known_hosts_file,
                                std::string_view host, std::uint16_t port,
                                std::string_view key_text);

// ".ssh/known_hosts" under the user's home folder; "/" stands in for an unknown home.
std::filesystem::path user_known_hosts_path();

// The name a host is looked up and recorded under: the host itself on port 22, otherwise
// "[host]:port".
std::string known_hosts_name(std::string_view host, std::uint16_t port);

}  // namespace tidewell::known_hosts
