#pragma once

// Shared set-up of the journeys: a throw-away desktop, a server with a login, and the
// program started on them.

#include <gtest/gtest.h>

#include <memory>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/server.hpp"

namespace tidewell::e2e {

class Journey : public ::testing::Test {
  protected:
    // Only a missing root (or, on Windows, a missing broker) skips; where a server can be
    // had, one that does not start is a failure, never a quiet skip.
    void SetUp() override {
        if (!Server::available()) {
            GTEST_SKIP() << "no throw-away server here: the login account needs root, and a "
                            "Windows test program the peer broker (TIDEWELL_PEER_BROKER)";
        }
        auto started = Server::start(server_options());
        ASSERT_TRUE(started) << "the throw-away server did not start: " << started.error();
        server_ = std::move(*started);
    }

    virtual Server::Options server_options() const { return {}; }

    Program& start_program() {
        program_ = std::make_unique<Program>();
        return *program_;
    }
    void stop_program() { program_.reset(); }

    // Fills the form for a password login and connects, as on a first visit.
    void connect_with_password(Program& program) {
        program.type("Host", server_->host());
        program.type("Port", server_->port_text());
        program.type("Username", server_->user());
        program.type("Password", server_->password());
        program.click("Connect");
    }

    void connect_with_key(Program& program) {
        program.type("Host", server_->host());
        program.type("Port", server_->port_text());
        program.type("Username", server_->user());
        program.choose("Auth", "Key File");
        program.type("Key file path", server_->key().private_path);
        program.click("Connect");
    }

    std::string connected_text() const { return "Connected to " + server_->host(); }

    Desktop desktop_;
    std::unique_ptr<Server> server_;
    std::unique_ptr<Program> program_;
};

}  // namespace tidewell::e2e
