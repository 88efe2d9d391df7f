#pragma once

namespace tidewell::known_hosts {

// Outcome of one host key check against a known_hosts file.
enum class HostKeyStatus {
    Known,         // an applicable line holds exactly the presented key
    Added,         // the host (or this key type of it) was new; a line was appended
    Revoked,       // an applicable @revoked line holds the presented key
    Changed,       // an applicable line holds a different key of the same type; file untouched
    AppendFailed,  // the key had to be recorded and could not be
};

// Whether the handshake may go on: only a key the file already trusts or has just recorded.
constexpr bool host_key_accepted(HostKeyStatus status) {
    return status == HostKeyStatus::Known || status == HostKeyStatus::Added;
}

}  // namespace tidewell::known_hosts
