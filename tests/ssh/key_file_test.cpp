#include "core/ssh/key_file.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/sshd_fixture.hpp"

namespace tidewell::ssh {
namespace {

using test::generate_key;
using test::key_text;
using test::read_file;
using test::run_process;
using test::TempDir;
using test::write_file;

constexpr char passphrase_needed[] =
    "This key is protected by a passphrase. Enter it in the passphrase field.";
constexpr char wrong_passphrase_prefix[] = "Could not read the key. Is the passphrase correct? (";

std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(TIDEWELL_SSH_FIXTURES) / name;
}

std::string public_text(const KeyHandle& key) {
    ssh_key pub = nullptr;
    EXPECT_EQ(ssh_pki_export_privkey_to_pubkey(key.get(), &pub), SSH_OK);
    KeyHandle owned(pub);
    char* base64 = nullptr;
    EXPECT_EQ(ssh_pki_export_pubkey_base64(pub, &base64), SSH_OK);
    LibsshString text(base64);
    return std::string(ssh_key_type_to_char(ssh_key_type(pub))) + " " + text.get();
}

// Comparing public halves says nothing of the private half, so the decoded key proves itself
// by signing: libssh writes it out, OpenSSH's ssh-keygen signs with it (after checking it
// against the public line) and verifies the signature against the public line alone.
void expect_signs_for(const KeyHandle& key, const std::string& public_line) {
    TempDir dir;
    const auto secret = dir.path() / "decoded";
    // Written by libssh straight to a file: its base64 export reads past the end of the key
    // blob (strndup of a string without a terminator), which AddressSanitizer reports.
    ASSERT_EQ(
        ssh_pki_export_privkey_file(key.get(), nullptr, nullptr, nullptr, secret.string().c_str()),
        SSH_OK);
    std::filesystem::permissions(
        secret, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    write_file(dir.path() / "decoded.pub", public_line + "\n", 0644);
    const auto message = dir.path() / "message";
    write_file(message, "signed with a decoded key\n");
    // Without an agent, so the signature cannot come from a key loaded there.
    auto sign = run_process({"env", "-u", "SSH_AUTH_SOCK", "ssh-keygen", "-Y", "sign", "-f",
                             secret.string(), "-n", "tidewell-test", message.string()});
    ASSERT_EQ(sign.exit_code, 0) << sign.output;

    const auto signers = dir.path() / "allowed_signers";
    write_file(signers, "fixture " + key_text(public_line) + "\n");
    auto verify = run_process({"ssh-keygen", "-Y", "verify", "-f", signers.string(), "-I",
                               "fixture", "-n", "tidewell-test", "-s", message.string() + ".sig"},
                              read_file(message));
    EXPECT_EQ(verify.exit_code, 0) << verify.output;
    EXPECT_TRUE(verify.output.starts_with("Good \"tidewell-test\" signature for fixture"))
        << verify.output;
}

struct PpkCase {
    const char* file;
    const char* passphrase;
    const char* public_file;
};

class PuttyKeyTest : public ::testing::TestWithParam<PpkCase> {};

TEST_P(PuttyKeyTest, DecodesToTheSameKeyAsOpenSsh) {
    const auto& c = GetParam();
    auto key = load_key_file(fixture(c.file).string(), c.passphrase);
    ASSERT_TRUE(key) << key.error();
    // The private half is proven by logging in with each fixture (PuttyKeyLoginTest); libssh
    // cannot write out an RSA key read from OpenSSH's own format for ssh-keygen to sign with.
    EXPECT_EQ(public_text(*key), key_text(read_file(fixture(c.public_file))));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, PuttyKeyTest,
    ::testing::Values(PpkCase{"ed25519-v3-argon2id.ppk", "fixture pass", "ed25519.pub"},
                      PpkCase{"ed25519-v2-plain.ppk", "", "ed25519.pub"},
                      PpkCase{"rsa-v2-encrypted.ppk", "fixture pass", "rsa.pub"},
                      PpkCase{"rsa-v3-argon2i.ppk", "fixture pass", "rsa.pub"},
                      PpkCase{"ecdsa-v3-plain.ppk", "", "ecdsa.pub"},
                      // A passphrase given for a plain key is not needed and does no harm.
                      PpkCase{"ecdsa-v3-plain.ppk", "unused", "ecdsa.pub"}),
    [](const auto& info) {
        std::string name = std::to_string(info.index) + "_" + info.param.file;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(PuttyKeyErrors, TellMissingWrongPassphraseAndCorruptionApart) {
    for (const char* file : {"ed25519-v3-argon2id.ppk", "rsa-v2-encrypted.ppk"}) {
        auto missing = load_key_file(fixture(file).string(), "");
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), passphrase_needed) << file;

        auto wrong = load_key_file(fixture(file).string(), "not it");
        ASSERT_FALSE(wrong);
        EXPECT_TRUE(wrong.error().starts_with(wrong_passphrase_prefix)) << wrong.error();
        EXPECT_TRUE(wrong.error().ends_with(")")) << wrong.error();
    }

    // One changed byte in the private block of a plain key breaks its MAC.
    TempDir dir;
    auto text = read_file(fixture("ed25519-v2-plain.ppk"));
    auto at = text.find("Private-Lines: 1\n") + 17;
    text[at] = text[at] == 'A' ? 'B' : 'A';
    write_file(dir.path() / "corrupt.ppk", text);
    auto corrupt = load_key_file((dir.path() / "corrupt.ppk").string(), "");
    ASSERT_FALSE(corrupt);
    EXPECT_TRUE(corrupt.error().starts_with("Invalid key: ")) << corrupt.error();
}

// A file that asks Argon2 for absurd memory or work is refused before deriving anything,
// instead of exhausting memory or stalling the connect.
TEST(PuttyKeyErrors, RefuseKeyDerivationBeyondBounds) {
    const std::string text = read_file(fixture("ed25519-v3-argon2id.ppk"));
    struct Case {
        const char* field;
        const char* value;
    };
    for (Case c : {Case{"Argon2-Memory: ", "4000000000"}, Case{"Argon2-Memory: ", "2097152"},
                   Case{"Argon2-Passes: ", "4000000"}, Case{"Argon2-Parallelism: ", "100000"}}) {
        std::string changed = text;
        const auto start = changed.find(c.field) + std::strlen(c.field);
        changed.replace(start, changed.find('\n', start) - start, c.value);
        auto key = decode_private_key(changed, "fixture pass");
        ASSERT_FALSE(key) << c.field << c.value;
        EXPECT_EQ(key.error().text, "the key derivation parameters are out of range")
            << c.field << c.value;
    }
    // Costlier than PuTTYgen's defaults but within bounds: still decodes (and fails only the
    // MAC, as the derived keys differ).
    std::string costly = text;
    const auto start = costly.find("Argon2-Passes: ") + 15;
    costly.replace(start, costly.find('\n', start) - start, "8");
    auto key = decode_private_key(costly, "fixture pass");
    ASSERT_FALSE(key);
    EXPECT_NE(key.error().text, "the key derivation parameters are out of range");
}

struct EncryptedCase {
    const char* type;
    const char* format;
};

class EncryptedKeyTest : public ::testing::TestWithParam<EncryptedCase> {};

TEST_P(EncryptedKeyTest, NoPassphraseAndWrongPassphraseHaveTheirOwnTexts) {
    TempDir dir;
    auto key = generate_key(dir.path(), "key", GetParam().type, GetParam().format, "right horse");
    ASSERT_TRUE(key) << key.error();

    auto none = load_key_file(key->private_path, "");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), passphrase_needed);

    auto wrong = load_key_file(key->private_path, "wrong horse");
    ASSERT_FALSE(wrong);
    EXPECT_TRUE(wrong.error().starts_with(wrong_passphrase_prefix)) << wrong.error();

    auto right = load_key_file(key->private_path, "right horse");
    ASSERT_TRUE(right) << right.error();
    EXPECT_EQ(public_text(*right), key_text(key->public_line));
    expect_signs_for(*right, key->public_line);
}

INSTANTIATE_TEST_SUITE_P(Formats, EncryptedKeyTest,
                         ::testing::Values(EncryptedCase{"ed25519", ""},  // bcrypt
                                           EncryptedCase{"rsa", "PEM"},
                                           EncryptedCase{"ecdsa", "PKCS8"}),
                         [](const auto& info) {
                             return std::string(info.param.type) + "_" +
                                    (*info.param.format ? info.param.format : "OpenSSH");
                         });

TEST(KeyFileText, SurroundingBlankLinesAreIgnored) {
    TempDir dir;
    auto key = generate_key(dir.path(), "key", "ed25519");
    ASSERT_TRUE(key) << key.error();
    auto padded = dir.path() / "padded";
    write_file(padded, "\n\n  \r\n" + read_file(key->private_path) + "\n\n\t\n");
    auto loaded = load_key_file(padded.string(), "");
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(public_text(*loaded), key_text(key->public_line));
    expect_signs_for(*loaded, key->public_line);
}

TEST(KeyFileText, UnreadableAndNonKeyFiles) {
    TempDir dir;
    auto missing = load_key_file((dir.path() / "absent").string(), "");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");

    write_file(dir.path() / "notes.txt", "just some text\n");
    auto not_a_key = load_key_file((dir.path() / "notes.txt").string(), "");
    ASSERT_FALSE(not_a_key);
    EXPECT_EQ(not_a_key.error(), "Invalid key: unrecognised key format");

    auto with_passphrase = load_key_file((dir.path() / "notes.txt").string(), "something");
    ASSERT_FALSE(with_passphrase);
    EXPECT_EQ(with_passphrase.error(),
              std::string(wrong_passphrase_prefix) + "unrecognised key format)");

    // Armour around garbage is a malformed key, not an encrypted one.
    write_file(dir.path() / "broken",
               "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n");
    auto broken = load_key_file((dir.path() / "broken").string(), "");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("Invalid key: ")) << broken.error();
}

}  // namespace
}  // namespace tidewell::ssh
