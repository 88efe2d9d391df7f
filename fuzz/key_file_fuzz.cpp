// Private key files in every format the program reads (OpenSSH, PEM PKCS#1, SEC1, PKCS#8,
// PuTTY v2 and v3). The input's first line is the passphrase (empty for none), the rest the
// key text. A key that decodes is a usable private key.
#include <libssh/libssh.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ssh/key_file.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace tidewell;
using namespace tidewell::ssh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    const std::size_t end = input.find('\n');
    if (end == std::string_view::npos) {
        return 0;
    }
    const std::string passphrase(input.substr(0, end));
    auto key = decode_private_key(input.substr(end + 1), passphrase);
    if (key) {
        fuzz::check(ssh_key_is_private(key->get()) == 1, "a decoded key is private");
        fuzz::check(ssh_key_type(key->get()) != SSH_KEYTYPE_UNKNOWN, "a decoded key has a type");
    } else {
        fuzz::check(!key_decode_error_text(key.error(), passphrase).empty(), "a failure says why");
    }
    return 0;
}
