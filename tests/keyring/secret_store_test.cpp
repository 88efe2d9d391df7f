/*
 * Exercises the secret store against a private keyring service. Each fixture test starts from a
 * store opened after clearing every item under the Login schema. It then stores, looks up, lists
 * and removes passwords by login, checking results both through the store's own calls and through
 * secret-tool, as another program would. The SecretStoreUnavailable tests open stores with no
 * session bus, a dead bus, no secret service, or a locked keyring, and expect every failure to be
 * flagged unavailable. Tests that stop or relock the shared daemon call restart_daemon(true)
 * before their first assertion. A failing ASSERT returns early, so this keeps later tests from
 * inheriting a stopped or locked daemon.
 */
#include "core/platform/secret_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/keyring/private_keyring.hpp"

namespace tidewell::platform {
namespace {

using test_support::keyring_lookup;
using test_support::PrivateKeyring;
using test_support::run_command;
using test_support::ScopedEnv;

// The stored password; a failing lookup fails the test.
std::optional<std::string> lookup(SecretStore& store, const SecretLogin& login) {
    auto found = lookup_secret(store, login);
    if (!found) {
        ADD_FAILURE() << found.error().text;
        return std::nullopt;
    }
    // The tests expect an absent login to come back as an empty optional without a recorded
    // failure; the other_port check and the checks after removal rely on that.
    return *found;
}

class SecretStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clearing the schema first makes every test start with no items, so counts such as
        // exactly two logins do not depend on earlier tests.
        run_command({"secret-tool", "clear", "xdg:schema", "org.tidewell.Login"});
        auto opened = open_secret_store();
        ASSERT_TRUE(opened) << opened.error().text;
        // A fatal assertion in SetUp stops the test body from running, so store_ is never used
        // unopened.
        store_ = std::move(*opened);
    }

    SecretStore store_;
};

TEST_F(SecretStoreTest, StoresLooksUpReplacesAndRemoves) {
    // These three logins differ only in role or in port, and each must be kept as its own entry.
    const SecretLogin main{"example.org", 22, "deploy", SecretRole::Main};
    const SecretLogin jump{"example.org", 22, "deploy", SecretRole::Jump};
    const SecretLogin other_port{"example.org", 2222, "deploy", SecretRole::Main};

    ASSERT_TRUE(store_secret(store_, main, "first"));
    // Storing under the same login again must replace the password, not add an item; the count of
    // two below confirms this.
    ASSERT_TRUE(store_secret(store_, main, "second"));
    ASSERT_TRUE(store_secret(store_, jump, "jump pw"));

    // What another program sees in the keyring under the same attributes.
    EXPECT_EQ(keyring_lookup("example.org", 22, "deploy", "main"), "second");
    EXPECT_EQ(keyring_lookup("example.org", 22, "deploy", "jump"), "jump pw");
    // The labels differ by role, so both items for the same host appear as separate search
    // results.
    auto search = run_command({"secret-tool", "search", "--all", "host", "example.org"});
    EXPECT_NE(search.output.find("label = Tidewell: deploy@example.org:22\n"), std::string::npos)
        << search.output;
    EXPECT_NE(search.output.find("label = Tidewell (jump host): deploy@example.org:22\n"),
              std::string::npos)
        << search.output;

    EXPECT_EQ(lookup(store_, main), std::optional<std::string>("second"));
    EXPECT_EQ(lookup(store_, jump), std::optional<std::string>("jump pw"));
    // The port is part of a login's identity: port 2222 finds nothing even though port 22 under
    // the same host and user has a password.
    EXPECT_EQ(lookup(store_, other_port), std::optional<std::string>());

    auto logins = stored_logins(store_);
    ASSERT_TRUE(logins);
    EXPECT_EQ(logins->size(), 2u);
    EXPECT_NE(std::ranges::find(*logins, main), logins->end());
    EXPECT_NE(std::ranges::find(*logins, jump), logins->end());

    ASSERT_TRUE(remove_secret(store_, main));
    EXPECT_EQ(lookup(store_, main), std::optional<std::string>());
    EXPECT_EQ(keyring_lookup("example.org", 22, "deploy", "main"), std::nullopt);
    EXPECT_EQ(lookup(store_, jump), std::optional<std::string>("jump pw"));
    // Removal is idempotent, so a second remove of the same login must still succeed.
    EXPECT_TRUE(remove_secret(store_, main)) << "removing what is gone is not an error";
}

TEST_F(SecretStoreTest, KeepsUnusualTextExactly) {
    // The cases cover non-ASCII text, blanks at both ends, ports 0 and 65535, an empty user,
    // control characters and an embedded NUL. The NUL case passes an explicit length of 10,
    // because a plain literal would stop at the NUL.
    const std::pair<SecretLogin, std::string> cases[] = {
        {{"::1", 22, "root", SecretRole::Main}, "pässwörd ✓"},
        {{"h", 0, "", SecretRole::Main}, " leading and trailing "},
        {{"h", 65535, "a@b:c", SecretRole::Jump}, "line\nbreak\ttab\"quote\\"},
        {{"h", 22, "u", SecretRole::Jump}, std::string("nul\0inside", 10)},
    };
    for (const auto& [login, secret] : cases) {
        ASSERT_TRUE(store_secret(store_, login, secret)) << login.host;
    }
    for (const auto& [login, secret] : cases) {
        EXPECT_EQ(lookup(store_, login), std::optional<std::string>(secret)) << login.host;
    }
    auto logins = stored_logins(store_);
    ASSERT_TRUE(logins);
    // An equal count shows that no two of these logins collapse into one stored item.
    EXPECT_EQ(logins->size(), std::size(cases));
    for (const auto& [login, secret] : cases) {
        EXPECT_NE(std::ranges::find(*logins, login), logins->end()) << login.username;
    }
}

TEST(SecretStoreUnavailable, NoSessionBusFailsAtOnce) {
    ScopedEnv env;
    env.unset("DBUS_SESSION_BUS_ADDRESS");
    env.set("XDG_RUNTIME_DIR", (PrivateKeyring::instance().root() / "home").string());
    auto opened = open_secret_store();
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().unavailable()) << opened.error().text;
    // No bus address means no connection attempt at all (whose failure or timeout would
    // carry D-Bus's own text).
    EXPECT_EQ(opened.error().text, "No D-Bus session bus");
}

TEST(SecretStoreUnavailable, DeadBusOrNoServiceIsUnavailable) {
    {
        ScopedEnv env;
        // This points the bus address at a socket path that was never created, so the connection
        // itself fails.
        env.set("DBUS_SESSION_BUS_ADDRESS",
                "unix:path=" + (PrivateKeyring::instance().root() / "no-such-bus").string());
        auto opened = open_secret_store();
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().unavailable()) << opened.error().text;
    }
    {
        // The bus is there but nothing on it keeps secrets.
        PrivateKeyring::instance().stop_daemon();
        auto opened = open_secret_store();
        // The daemon is restarted before asserting, so a failure here cannot leave later tests
        // without a secret service.
        PrivateKeyring::instance().restart_daemon(true);
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().unavailable()) << opened.error().text;
    }
}

TEST(SecretStoreUnavailable, LockedKeyringThatCannotBeUnlocked) {
    // Restarting with false leaves the keyring locked, so opening succeeds but the first write
    // cannot unlock it.
    PrivateKeyring::instance().restart_daemon(false);
    auto opened = open_secret_store();
    ASSERT_TRUE(opened) << "a locked keyring still answers";
    auto stored = store_secret(*opened, {"h", 22, "u", SecretRole::Main}, "pw");
    PrivateKeyring::instance().restart_daemon(true);
    ASSERT_FALSE(stored);
    EXPECT_TRUE(stored.error().unavailable()) << stored.error().text;
}

}  // namespace
}  // namespace tidewell::platform
