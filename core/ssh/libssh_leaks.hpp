#pragma once

#include <libssh/libssh.h>

namespace tidewell::ssh {

// libssh 0.10.6 loses memory in two calls we make, with none of our code on the stack: the
// key type's name it read from a malformed OpenSSH private section, and a buffer per extra
// identity on every agent login (ssh_agent_get_ident_count overwrites its kept reply). Leak
// checking is paused on this thread while one of those calls runs, and only then; in builds
// without LeakSanitizer this does nothing.
class LibsshLeaksIgnored {
  public:
    LibsshLeaksIgnored();
    ~LibsshLeaksIgnored();
    LibsshLeaksIgnored(const LibsshLeaksIgnored&) = delete;
    LibsshLeaksIgnored& operator=(const LibsshLeaksIgnored&) = delete;
};

// ssh_pki_import_privkey_base64 with its losses ignored. The key it returns is a copy made
// with leak checking on, so a key we lose later is still reported.
int import_private_key(const char* text, const char* passphrase, ssh_auth_callback auth_fn,
                       void* auth_data, ssh_key* key);

}  // namespace tidewell::ssh
