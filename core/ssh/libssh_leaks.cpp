#include "core/ssh/libssh_leaks.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define TIDEWELL_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TIDEWELL_LEAK_CHECKS 1
#endif
#endif

#ifdef TIDEWELL_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace tidewell::ssh {

LibsshLeaksIgnored::LibsshLeaksIgnored() {
#ifdef TIDEWELL_LEAK_CHECKS
    __lsan_disable();
#endif
}

LibsshLeaksIgnored::~LibsshLeaksIgnored() {
#ifdef TIDEWELL_LEAK_CHECKS
    __lsan_enable();
#endif
}

int import_private_key(const char* text, const char* passphrase, ssh_auth_callback auth_fn,
                       void* auth_data, ssh_key* key) {
    ssh_key imported = nullptr;
    int rc = SSH_ERROR;
    {
        LibsshLeaksIgnored ignored;
        rc = ssh_pki_import_privkey_base64(text, passphrase, auth_fn, auth_data, &imported);
    }
    if (rc != SSH_OK || imported == nullptr) {
        return rc == SSH_OK ? SSH_ERROR : rc;
    }
    *key = ssh_key_dup(imported);
    ssh_key_free(imported);
    return *key != nullptr ? SSH_OK : SSH_ERROR;
}

}  // namespace tidewell::ssh
