#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/session/connect.hpp"
#include "core/ssh/connect_params.hpp"
#include "tests/support/sshd_fixture.hpp"

namespace tidewell::test {

// A private HOME (so known_hosts is a throw-away file), one sshd on loopback and, when run
// as root, a throw-away login with the shell /bin/sh (the invoking user's shell start-up files
// could make every session slow).
class SshTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = SshdServer::start(sshd_options());
        ASSERT_TRUE(server) << server.error();
        sshd = std::move(*server);
        if (running_as_root()) {
            auto created = LocalUser::create(home.path() / "login", login_password);
            ASSERT_TRUE(created) << created.error();
            local_user = std::move(*created);
            login_user = local_user->name();
        } else {
            login_user = run_process({"id", "-un"}).output;
            while (!login_user.empty() && login_user.back() == '\n') {
                login_user.pop_back();
            }
        }
    }

    virtual SshdOptions sshd_options() { return {}; }

    std::filesystem::path known_hosts_path() const { return home.path() / ".ssh/known_hosts"; }

    const std::string& current_user() const { return login_user; }

    ssh::ConnectParams params_for(ssh::Credentials credentials, std::string user = {}) const {
        ssh::ConnectParams params;
        params.host = sshd->address();
        params.port = sshd->port();
        params.username = user.empty() ? login_user : std::move(user);
        params.credentials = std::move(credentials);
        return params;
    }

    // An authorised key file of the given type for the current user.
    ssh::Credentials authorised_key(const std::string& type = "ed25519") {
        auto key = generate_key(keys.path(), "id_" + type + std::to_string(key_count++), type);
        if (!key) {
            // A key file that is not there: the login fails, after this message.
            ADD_FAILURE() << "could not make a key: " << key.error();
            return ssh::Credentials{
                ssh::Credentials::KeyFile{(keys.path() / "missing").string(), ""}};
        }
        sshd->authorize(key->public_line);
        return ssh::Credentials{ssh::Credentials::KeyFile{key->private_path, ""}};
    }

    TempDir home;
    TempDir keys;
    ScopedEnv home_env{"HOME", home.path().string()};
    std::unique_ptr<SshdServer> sshd;
    std::unique_ptr<LocalUser> local_user;
    std::string login_user;
    const std::string login_password = "correct horse";
    int key_count = 0;
};
// An SshTest with one connection, logged in with a key, for what runs over a connection.
class ConnectedSshTest : public SshTest {
  protected:
    void SetUp() override {
        SshTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        auto opened = session::connect_ssh(params_for(authorised_key()));
        ASSERT_TRUE(opened) << opened.error();
        connection = std::move(*opened);
    }

    std::shared_ptr<ssh::SshConnection> connection;
};

}  // namespace tidewell::test
