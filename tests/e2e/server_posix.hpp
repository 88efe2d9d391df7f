#pragma once

// What a server started on Linux keeps: for tests that reach past the login (the network
// namespace's rate limit).

#include <memory>

#include "tests/e2e/server.hpp"
#include "tests/support/sshd_fixture.hpp"
#include "tests/support/test_process.hpp"

namespace tidewell::e2e {

struct Server::Peer {
    test::TempDir dir;
    std::unique_ptr<test::NetworkNamespace> netns;  // declared first: outlives sshd
    std::unique_ptr<test::SshdServer> sshd;
    std::unique_ptr<test::LocalUser> user;
};

}  // namespace tidewell::e2e
