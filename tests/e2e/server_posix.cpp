#include "tests/e2e/server.hpp"

#include <fstream>
#include <random>

namespace tidewell::e2e {

namespace {

std::string generated_password() {
    static constexpr char ALPHABET[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    std::string password;
    for (int i = 0; i < 16; ++i) {
        password += ALPHABET[random() % (sizeof(ALPHABET) - 1)];
    }
    return password;
}

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

std::expected<std::unique_ptr<Server>, std::string> Server::start(Options options) {
    if (!test::running_as_root()) {
        return std::unexpected("a throw-away login account needs root");
    }
    std::unique_ptr<Server> server(new Server());
    server->home_ = server->dir_.path() / "home";
    server->password_ = generated_password();
    auto user = test::LocalUser::create(server->home_, server->password_);
    if (!user) {
        return std::unexpected(user.error());
    }
    server->user_ = std::move(*user);
    auto key = test::generate_key(server->dir_.path(), "client_ed25519", "ed25519");
    if (!key) {
        return std::unexpected(key.error());
    }
    server->key_ = *key;
    test::SshdOptions sshd_options;
    sshd_options.extra_config = options.sshd_config;
    if (options.own_network) {
        auto netns = test::NetworkNamespace::create();
        if (!netns) {
            return std::unexpected(netns.error());
        }
        server->netns_ = std::move(*netns);
        sshd_options.listen_address = server->netns_->ns_address();
        sshd_options.netns = server->netns_->name();
    }
    auto sshd = test::SshdServer::start(sshd_options);
    if (!sshd) {
        return std::unexpected(sshd.error());
    }
    server->sshd_ = std::move(*sshd);
    server->sshd_->authorize(server->key_.public_line);
    if (options.populate_home) {
        const auto& home = server->home_;
        write(home / "readme.txt", "Welcome to the test server.\n");
        write(home / "notes.md", std::string(3000, 'n'));
        write(home / "docs" / "guide.txt", "guide\n");
        write(home / "docs" / "deep" / "leaf.txt", "leaf\n");
        write(home / "docs" / "deep" / "deeper" / "bottom.bin", std::string(5000, 'b'));
        write(home / ".profile_hidden", "hidden\n");
        std::filesystem::create_directories(home / "empty");
    }
    server->give(server->home_);
    return server;
}

std::string Server::known_hosts_line() const {
    return "[" + host() + "]:" + port_text() + " " + sshd_->host_key();
}

void Server::give(const std::filesystem::path& path) const {
    test::run_process({"chown", "-R", user() + ":" + user(), path.string()});
}

}  // namespace tidewell::e2e
