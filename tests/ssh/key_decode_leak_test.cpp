#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/base64.hpp"
#include "core/ssh/key_file.hpp"
#include "tests/support/sshd_fixture.hpp"

namespace tidewell::ssh {
namespace {

using test::generate_key;
using test::read_file;
using test::TempDir;

// An unencrypted ed25519 OpenSSH key whose private section names an empty key type: libssh
// reads the name, refuses the key and loses the name on the way.
std::string with_empty_key_type(const std::string& key_file) {
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    const std::string end = "-----END OPENSSH PRIVATE KEY-----";
    const auto body_at = key_file.find(begin) + begin.size();
    std::string body = key_file.substr(body_at, key_file.find(end) - body_at);
    std::erase(body, '\n');
    auto blob = decode_base64(body);
    EXPECT_TRUE(blob);
    // The type's name comes twice: in the public key, then in the private section.
    const std::string type_name = std::string("\0\0\0\x0b", 4) + "ssh-ed25519";
    const auto in_public = blob->find(type_name);
    const auto in_private = blob->find(type_name, in_public + 1);
    EXPECT_NE(in_private, std::string::npos);
    (*blob)[in_private + 3] = 0;
    std::string encoded(4 * ((blob->size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(blob->data()),
                                       static_cast<int>(blob->size()));
    encoded.resize(static_cast<std::size_t>(length));
    return begin + encoded + "\n" + end + "\n";
}

struct DecodeCase {
    std::string name;
    std::string text;
    std::string passphrase;
    bool decodes;
};

// Every key format, decoded and refused, many times over. ssh_tests' registration in
// tests/ssh/CMakeLists.txt also runs this without the leak suppressions: whatever a decode
// loses, ours or libssh's, is then reported at exit and fails the run.
TEST(KeyDecodeLeaks, EveryFormatManyTimes) {
    TempDir dir;
    std::vector<DecodeCase> cases;
    for (const auto& [type, format, passphrase] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"ed25519", "", ""},
             {"ed25519", "", "leak pass"},  // bcrypt
             {"rsa", "PEM", "leak pass"},
             {"ecdsa", "PKCS8", ""},
             {"ecdsa", "", ""}}) {
        auto key = generate_key(dir.path(), type + format + std::to_string(cases.size()), type,
                                format, passphrase);
        ASSERT_TRUE(key) << key.error();
        const std::string text = read_file(key->private_path);
        cases.push_back({type + " " + format, text, passphrase, true});
        if (!passphrase.empty()) {
            cases.push_back({type + " " + format + " wrong passphrase", text, "wrong", false});
        }
    }
    auto plain = generate_key(dir.path(), "k", "ed25519");
    ASSERT_TRUE(plain) << plain.error();
    cases.push_back(
        {"empty key type", with_empty_key_type(read_file(plain->private_path)), "", false});
    const auto fixtures = std::filesystem::path(TIDEWELL_SSH_FIXTURES);
    cases.push_back({"ppk v2", read_file(fixtures / "ed25519-v2-plain.ppk"), "", true});
    cases.push_back({"ppk v3 ecdsa", read_file(fixtures / "ecdsa-v3-plain.ppk"), "", true});
    cases.push_back(
        {"ppk v3 argon2", read_file(fixtures / "ed25519-v3-argon2id.ppk"), "fixture pass", true});
    cases.push_back(
        {"ppk v2 wrong passphrase", read_file(fixtures / "rsa-v2-encrypted.ppk"), "wrong", false});

    for (const auto& c : cases) {
        for (int round = 0; round < 8; ++round) {
            auto key = decode_private_key(c.text, c.passphrase);
            ASSERT_EQ(key.has_value(), c.decodes) << c.name;
        }
    }
}

}  // namespace
}  // namespace tidewell::ssh
