#pragma once

#include <memory>
#include <string>

#include <libssh/libssh.h>

namespace tidewell::ssh {

// Owners of libssh handles. A session is disconnected before it is freed, which also closes
// the socket libssh was given.
struct SessionDeleter {
    void operator()(ssh_session session) const {
        // libssh sends a packet at once only if its poll saw the socket writable since its last
        // write; otherwise the disconnect message stays in its buffer and is dropped with the
        // socket, and the server sees the connection merely drop. One poll that cannot wait
        // comes first.
        if (ssh_is_connected(session)) {
            if (ssh_event event = ssh_event_new(); event != nullptr) {
                if (ssh_event_add_session(event, session) == SSH_OK) {
                    ssh_event_dopoll(event, 0);
                    ssh_event_remove_session(event, session);
                }
                ssh_event_free(event);
            }
        }
        ssh_disconnect(session);
        ssh_free(session);
    }
};
struct ChannelDeleter {
    void operator()(ssh_channel channel) const { ssh_channel_free(channel); }
};
struct KeyDeleter {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
struct LibsshStringDeleter {
    void operator()(char* text) const { ssh_string_free_char(text); }
};

using SessionHandle = std::unique_ptr<ssh_session_struct, SessionDeleter>;
using ChannelHandle = std::unique_ptr<ssh_channel_struct, ChannelDeleter>;
using KeyHandle = std::unique_ptr<ssh_key_struct, KeyDeleter>;
using LibsshString = std::unique_ptr<char, LibsshStringDeleter>;

// libssh's text for the session's last error. libssh leaves it empty when the peer simply
// went away, so that case reads "Connection closed", unless the caller knows better what an
// empty text means at its step.
inline std::string libssh_error_text(ssh_session session,
                                     const char* when_empty = "Connection closed") {
    const char* text = ssh_get_error(session);
    return text != nullptr && *text != '\0' ? text : when_empty;
}

}  // namespace tidewell::ssh
