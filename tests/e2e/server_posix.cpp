/*
 * Starts the server on Linux, where the tests share a filesystem with sshd. start checks for root,
 * then builds the Peer's parts in order: a temp folder, a local account whose home sits inside it
 * with a random password, an ed25519 client key, an optional network namespace, and sshd with that
 * key authorized. Each failing step returns an error, and dropping the unique_ptr then destroys
 * the Peer parts made so far. The home is filled and handed to the account last. log_count and
 * kill_sessions forward to the Peer's sshd; give runs chown; mode and unknown_key work on local
 * files directly.
 */
#include "tests/e2e/server_posix.hpp"

#include <fstream>
#include <random>

namespace tidewell::e2e {

namespace {

// The alphabet leaves out l, o, I, O, 0 and 1 and holds 56 characters; sizeof minus one drops the
// terminating NUL, so a draw of 57 picks index 1, 'b'.
std::string generated_password() {
    static constexpr char ALPHABET[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device random;
    std::string password;
    for (int i = 0; i < 16; ++i) {
        password += ALPHABET[random() % (sizeof(ALPHABET) - 1)];
    }
    return password;
}

// Parent folders are created first so that deep paths such as docs/deep/deeper/bottom.bin need no
// separate setup; trunc replaces any earlier content.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

bool Server::available() {
    return test::running_as_root();
}

Server::~Server() = default;

std::expected<std::unique_ptr<Server>, std::string> Server::start(Options options) {
    if (!test::running_as_root()) {
        return std::unexpected("a throw-away login account needs root");
    }
    std::unique_ptr<Server> server(new Server());
    server->peer_ = std::make_unique<Peer>();
    Peer& peer = *server->peer_;
    // The home lies inside the temp folder, and the server sees the same filesystem, so the remote
    // home is the same path as text.
    server->home_ = peer.dir.path() / "home";
    server->remote_home_ = server->home_.string();
    server->password_ = generated_password();
    auto user = test::LocalUser::create(server->home_, server->password_);
    if (!user) {
        return std::unexpected(user.error());
    }
    peer.user = std::move(*user);
    server->user_ = peer.user->name();
    auto key = test::generate_key(peer.dir.path(), "client_ed25519", "ed25519");
    if (!key) {
        return std::unexpected(key.error());
    }
    server->key_ = {key->private_path, key->public_line};
    test::SshdOptions sshd_options;
    sshd_options.extra_config = options.sshd_config;
    // With its own network, sshd listens on the namespace's address, and host_ below picks that
    // address up from sshd.
    if (options.own_network) {
        auto netns = test::NetworkNamespace::create();
        if (!netns) {
            return std::unexpected(netns.error());
        }
        peer.netns = std::move(*netns);
        sshd_options.listen_address = peer.netns->ns_address();
        sshd_options.netns = peer.netns->name();
    }
    auto sshd = test::SshdServer::start(sshd_options);
    if (!sshd) {
        return std::unexpected(sshd.error());
    }
    peer.sshd = std::move(*sshd);
    // The generated public line is authorized here, so key login works without any change to the
    // account.
    peer.sshd->authorize(server->key_.public_line);
    server->host_ = peer.sshd->address();
    server->port_ = peer.sshd->port();
    server->host_key_ = peer.sshd->host_key();
    if (options.populate_home) {
        const auto& home = server->home_;
        write(home / "readme.txt", "Welcome to the test server.\n");
        // The files have fixed, distinct sizes (3000 and 5000 bytes) next to small text files.
        write(home / "notes.md", std::string(3000, 'n'));
        write(home / "docs" / "guide.txt", "guide\n");
        write(home / "docs" / "deep" / "leaf.txt", "leaf\n");
        write(home / "docs" / "deep" / "deeper" / "bottom.bin", std::string(5000, 'b'));
        write(home / ".profile_hidden", "hidden\n");
        std::filesystem::create_directories(home / "empty");
    }
    // The chown runs after the files are written as root, so every file belongs to the account; it
    // runs even when populate_home is false.
    server->give(server->home_);
    return server;
}

std::string Server::known_hosts_line() const {
    return "[" + host() + "]:" + port_text() + " " + host_key();
}

std::size_t Server::log_count(const std::string& needle) const {
    return peer_->sshd->log_count(needle);
}

void Server::kill_sessions() {
    peer_->sshd->kill_sessions();
}

void Server::give(const std::filesystem::path& path) const {
    test::run_process({"chown", "-R", user() + ":" + user(), path.string()});
}

// The 07777 mask keeps the setuid, setgid and sticky bits with rwx; a 0644 file gives 0644.
unsigned Server::mode(const std::string& relative_path) const {
    const auto status = std::filesystem::status(home_ / relative_path);
    return static_cast<unsigned>(status.permissions()) & 07777u;
}

// The key lands in the same temp folder but is never authorized, so the server refuses it.
std::expected<ClientKey, std::string> Server::unknown_key(const std::string& name) const {
    auto key = test::generate_key(peer_->dir.path(), name, "ed25519");
    if (!key) {
        return std::unexpected(key.error());
    }
    return ClientKey{key->private_path, key->public_line};
}

}  // namespace tidewell::e2e
