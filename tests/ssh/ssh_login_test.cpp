/*
 * Exercises SSH login end to end against a throw-away sshd that the SshTest fixture starts for
 * each fixture test, along with its own HOME and key folder. Each test builds ConnectParams with
 * params_for and calls session::connect_ssh. It then either proves the login by running "id -un"
 * over the connection, or checks the exact error text. Key tests cover generated OpenSSH keys
 * across types, formats and passphrases, and PuTTY .ppk fixtures checked against matching .pub
 * files. Other tests check known_hosts recording and refusal, lookup and refusal errors, a
 * single-attempt password failure, and rsa_hash_for's choice from the server's signature
 * algorithms.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "core/session/connect.hpp"
#include "core/session/remote_tasks.hpp"
#include "core/ssh/command_runner.hpp"
#include "core/ssh/ssh_auth.hpp"
#include "tests/ssh/ssh_test_env.hpp"

namespace tidewell::ssh {
namespace {

using test::generate_key;
using test::key_text;
using test::read_file;
using test::ScopedEnv;
using test::SshTest;
using test::write_file;

// Joins a fixture file name onto the TIDEWELL_SSH_FIXTURES folder given as a compile-time macro;
// the PuTTY cases load both key halves through it.
std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(TIDEWELL_SSH_FIXTURES) / name;
}

// Proves the login by running something on the server.
void expect_logged_in(const Result<std::shared_ptr<SshConnection>>& connection,
                      const std::string& user) {
    // An ASSERT inside a void helper returns only from this helper, so the test is marked failed
    // but the caller's later statements still run.
    ASSERT_TRUE(connection) << connection.error();
    // Two dereferences: the first unwraps the Result and the second the shared_ptr, giving the
    // SshConnection that run_command takes.
    auto output = run_command(**connection, "id -un");
    ASSERT_TRUE(output) << output.error();
    // id -un prints the name and one newline, so login "tw123x0" must give exactly "tw123x0\n".
    EXPECT_EQ(*output, user + "\n");
}

// One generated-key variant; each string goes straight to generate_key, and an empty passphrase
// gives an unencrypted key.
struct KeyCase {
    const char* type;
    const char* format;  // ssh-keygen -m; empty for OpenSSH's own
    const char* passphrase;
};

class KeyLoginTest : public SshTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyLoginTest, LogsInWithTheKey) {
    const auto& c = GetParam();
    // The key is made with the same passphrase later handed to KeyFile, so encrypted cases test
    // decryption as well as signing.
    auto key = generate_key(keys.path(), "id", c.type, c.format, c.passphrase);
    ASSERT_TRUE(key) << key.error();
    sshd->authorize(key->public_line);
    auto connection = session::connect_ssh(
        params_for(Credentials{Credentials::KeyFile{key->private_path, c.passphrase}}));
    expect_logged_in(connection, current_user());
}

// Fourteen cases: ed25519 in OpenSSH form only, and ecdsa and rsa in OpenSSH, PEM and PKCS8 form,
// each plain and encrypted.
INSTANTIATE_TEST_SUITE_P(
    Formats, KeyLoginTest,
    ::testing::Values(KeyCase{"ed25519", "", ""}, KeyCase{"ed25519", "", "pass phrase"},
                      KeyCase{"ecdsa", "", ""}, KeyCase{"ecdsa", "", "pass phrase"},
                      KeyCase{"ecdsa", "PEM", ""}, KeyCase{"ecdsa", "PEM", "pass phrase"},
                      KeyCase{"ecdsa", "PKCS8", ""}, KeyCase{"ecdsa", "PKCS8", "pass phrase"},
                      KeyCase{"rsa", "", ""}, KeyCase{"rsa", "", "pass phrase"},
                      KeyCase{"rsa", "PEM", ""}, KeyCase{"rsa", "PEM", "pass phrase"},
                      KeyCase{"rsa", "PKCS8", ""}, KeyCase{"rsa", "PKCS8", "pass phrase"}),
    [](const auto& info) {
        // Names each case from type, format ("OpenSSH" when empty) and whether a passphrase is
        // set, e.g. {"rsa", "PEM", "pass phrase"} gives "rsa_PEM_encrypted"; the passphrase text
        // itself holds a space and is kept out of the name.
        return std::string(info.param.type) + "_" +
               (*info.param.format ? info.param.format : "OpenSSH") +
               (*info.param.passphrase ? "_encrypted" : "_plain");
    });

// A .ppk private key fixture, its passphrase (empty when unencrypted) and the .pub fixture holding
// the matching public key.
struct PuttyKeyCase {
    const char* file;
    const char* passphrase;
    const char* public_file;
};

class PuttyKeyLoginTest : public SshTest, public ::testing::WithParamInterface<PuttyKeyCase> {};

// Every PuTTY key fixture proves its private half: sshd accepts the signature only if it
// matches the public key in authorized_keys.
TEST_P(PuttyKeyLoginTest, LogsInWithTheKey) {
    const auto& c = GetParam();
    // The .pub fixture is authorized as read, so several .ppk files of one key type can share it.
    sshd->authorize(read_file(fixture(c.public_file)));
    auto connection = session::connect_ssh(
        params_for(Credentials{Credentials::KeyFile{fixture(c.file).string(), c.passphrase}}));
    expect_logged_in(connection, current_user());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, PuttyKeyLoginTest,
    ::testing::Values(PuttyKeyCase{"ed25519-v3-argon2id.ppk", "fixture pass", "ed25519.pub"},
                      PuttyKeyCase{"ed25519-v2-plain.ppk", "", "ed25519.pub"},
                      PuttyKeyCase{"rsa-v2-encrypted.ppk", "fixture pass", "rsa.pub"},
                      PuttyKeyCase{"rsa-v3-argon2i.ppk", "fixture pass", "rsa.pub"},
                      PuttyKeyCase{"ecdsa-v3-plain.ppk", "", "ecdsa.pub"}),
    [](const auto& info) {
        // Replaces each non-alphanumeric character so the name is valid for gtest, e.g.
        // "ed25519-v3-argon2id.ppk" becomes "ed25519_v3_argon2id_ppk"; the unsigned char cast
        // keeps std::isalnum defined for bytes above 127.
        std::string name = info.param.file;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

using LoginTest = SshTest;

// The key is generated but never passed to sshd->authorize, so the server holds no matching entry
// and the login must fail with the generic text.
TEST_F(LoginTest, UnauthorisedKeyIsRejected) {
    auto key = generate_key(keys.path(), "stranger", "ed25519");
    ASSERT_TRUE(key);
    auto connection =
        session::connect_ssh(params_for(Credentials{Credentials::KeyFile{key->private_path, ""}}));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "Authentication failed");
}

TEST_F(LoginTest, RecordsANewHostKeyAndKnowsItNextTime) {
    auto credentials = authorised_key();
    expect_logged_in(session::connect_ssh(params_for(credentials)), current_user());
    std::string line = "[127.0.0.1]:" + std::to_string(sshd->port()) + " " + sshd->host_key();
    EXPECT_EQ(read_file(known_hosts_path()), line + "\n");

    expect_logged_in(session::connect_ssh(params_for(credentials)), current_user());
    EXPECT_EQ(read_file(known_hosts_path()), line + "\n");
}

// Plants an entry for this host and port carrying a different ed25519 key, so the server's real
// host key mismatches it.
TEST_F(LoginTest, ChangedHostKeyIsRefusedBeforeAnyAuthentication) {
    auto other = generate_key(keys.path(), "other_host", "ed25519");
    ASSERT_TRUE(other);
    std::filesystem::create_directories(known_hosts_path().parent_path());
    std::string recorded =
        "[127.0.0.1]:" + std::to_string(sshd->port()) + " " + key_text(other->public_line) + "\n";
    write_file(known_hosts_path(), recorded);

    auto connection = session::connect_ssh(params_for(authorised_key()));
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "Unknown server key");
    // The refused key must neither replace nor be appended to the recorded entry.
    EXPECT_EQ(read_file(known_hosts_path()), recorded);
    // The server saw a key exchange and nothing of the user, not even the "none" probe, and
    // then an orderly SSH disconnect, not a dropped connection.
    EXPECT_TRUE(test::wait_until([&] { return sshd->log_count("Received disconnect") > 0; }))
        << sshd->log();
    // wait_until first lets sshd finish writing its log, which can lag behind the client's return.
    EXPECT_EQ(sshd->log_count("Connection closed"), 0u) << sshd->log();
    EXPECT_EQ(sshd->log_count("userauth-request"), 0u) << sshd->log();
}

TEST_F(LoginTest, NameThatDoesNotResolve) {
    auto params = params_for(authorised_key());
    // An empty host must fail in name lookup, with the resolver's text passed through verbatim.
    params.host = "";
    auto connection = session::connect_ssh(params);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "could not resolve to any address");
}

TEST_F(LoginTest, NothingListeningGivesTheSystemText) {
    auto params = params_for(authorised_key());
    // Stopping sshd after params_for has read its port leaves that port without a listener, so the
    // kernel's refusal text is expected.
    sshd->stop();
    auto connection = session::connect_ssh(params);
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error(), "Connection refused");
}

// Password logins need a real local account, which only root can create.
TEST_F(LoginTest, PasswordAcceptedAndRejectedAfterExactlyOneAttempt) {
    // local_user is set only when SetUp ran as root and created the account.
    if (!local_user) {
        GTEST_SKIP() << "password logins need a throw-away local account; run as root";
    }
    expect_logged_in(
        session::connect_ssh(params_for(Credentials{Credentials::Password{login_password}})),
        login_user);

    // After one wrong password the client must give up: sshd logs exactly one "Failed password"
    // and no keyboard-interactive attempt.
    auto bad = session::connect_ssh(params_for(Credentials{Credentials::Password{"wrong horse"}}));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Authentication failed");
    EXPECT_TRUE(test::wait_until([&] { return sshd->log_count("Failed password") > 0; }));
    EXPECT_EQ(sshd->log_count("Failed password"), 1u) << sshd->log();
    EXPECT_EQ(sshd->log_count("method keyboard-interactive"), 0u);
}

// Checks that SHA-512 is chosen when rsa-sha2-512 is offered and SHA-256 when only rsa-sha2-256
// is; nothing is chosen for a bare ssh-rsa or empty list, or for non-RSA keys even when rsa-sha2
// names are listed.
TEST(RsaHashFor, FollowsTheServerSignatureAlgorithms) {
    using List = std::vector<std::string>;
    struct Case {
        ssh_keytypes_e type;
        List server_sig_algs;
        std::optional<RsaHash> expected;
    };
    const Case cases[] = {
        {SSH_KEYTYPE_RSA, {"ssh-ed25519", "rsa-sha2-256", "rsa-sha2-512"}, RsaHash::Sha512},
        {SSH_KEYTYPE_RSA, {"ssh-rsa", "rsa-sha2-256"}, RsaHash::Sha256},
        {SSH_KEYTYPE_RSA, {"ssh-rsa"}, std::nullopt},
        {SSH_KEYTYPE_RSA, {}, std::nullopt},
        {SSH_KEYTYPE_ED25519, {"rsa-sha2-512"}, std::nullopt},
        {SSH_KEYTYPE_ECDSA_P256, {"rsa-sha2-256"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rsa_hash_for(c.type, c.server_sig_algs), c.expected);
    }
}

}  // namespace
}  // namespace tidewell::ssh
