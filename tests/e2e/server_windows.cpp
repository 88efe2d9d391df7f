/*
 * Gets a server on Windows by asking the peer broker over loopback TCP, one JSON line per request
 * and reply, as peer_protocol.hpp sets out. start reads the broker's port from
 * TIDEWELL_PEER_BROKER, connects within ten seconds and sends the start request. It copies the
 * returned facts into the Server, turning the Linux paths of the key and the home into Wine Z:
 * paths. Every later call goes through Peer::ask on the one socket and waits for its reply before
 * returning, so requests and replies pair up in order. answered turns a lost broker or an "error"
 * reply into an exception, while start and unknown_key return such failures as errors.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <stdexcept>

#include "core/platform/environment.hpp"
#include "core/platform/sockets.hpp"
#include "tests/e2e/peer_protocol.hpp"
#include "tests/e2e/server.hpp"

namespace tidewell::e2e {

// The connection to the broker: the server lives as long as it stays open.
struct Server::Peer {
    platform::Socket socket;
    // Bytes received after a reply's newline stay here for the next ask.
    std::string buffer;

    // The line is sent in a loop because send_some may take only part of it. ask then returns the
    // first complete line, sending and reading nothing else in between.
    std::expected<nlohmann::json, std::string> ask(const nlohmann::json& request) {
        const std::string line = request.dump() + "\n";
        bool would_block = false;
        for (std::size_t sent = 0; sent < line.size();) {
            const long n = platform::send_some(
                socket.get(), std::as_bytes(std::span(line.data() + sent, line.size() - sent)),
                would_block);
            // A zero or negative count ends the request and reports the socket's last error.
            if (n <= 0) {
                return std::unexpected("the peer broker went away: " +
                                       platform::last_socket_error());
            }
            sent += static_cast<std::size_t>(n);
        }
        for (;;) {
            // The buffer is checked for a newline before reading, so a reply already received is
            // used without waiting on the socket.
            if (auto end = buffer.find('\n'); end != std::string::npos) {
                const std::string reply = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                try {
                    return nlohmann::json::parse(reply);
                } catch (const nlohmann::json::exception& e) {
                    return std::unexpected(std::string("malformed broker answer: ") + e.what());
                }
            }
            std::byte chunk[4096];
            const long n = platform::recv_some(socket.get(), chunk, would_block);
            if (n <= 0) {
                return std::unexpected("the peer broker closed the connection");
            }
            // Only the n bytes received are appended; reading continues until a newline arrives or
            // the peer closes.
            buffer.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
        }
    }
};

namespace {

// from_chars fails on an empty or non-numeric value and on one above 65535 (e.g. "70000"), and
// that gives nullopt. It parses only the leading digits, so "2222x" still gives 2222.
std::optional<std::uint16_t> broker_port() {
    const auto text = platform::env_value("TIDEWELL_PEER_BROKER");
    std::uint16_t port = 0;
    if (!text ||
        std::from_chars(text->data(), text->data() + text->size(), port).ec != std::errc{}) {
        return std::nullopt;
    }
    return port;
}

// Wine shows the Linux root as drive Z:.
std::string wine_path(const std::string& linux_path) {
    // "/tmp/a/home" becomes "Z:\tmp\a\home".
    std::string path = "Z:" + linux_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The reverse of wine_path: "Z:\tmp\a" becomes "/tmp/a"; a path without a Z: prefix only has its
// backslashes turned into slashes.
std::string linux_path(const std::filesystem::path& path) {
    std::string text = path.string();
    std::replace(text.begin(), text.end(), '\\', '/');
    if (text.size() >= 2 && (text[0] == 'Z' || text[0] == 'z') && text[1] == ':') {
        text.erase(0, 2);
    }
    return text;
}

}  // namespace

bool Server::available() {
    return broker_port().has_value();
}

Server::~Server() = default;

std::expected<std::unique_ptr<Server>, std::string> Server::start(Options options) {
    const auto port = broker_port();
    if (!port) {
        return std::unexpected("TIDEWELL_PEER_BROKER names no peer broker port");
    }
    // own_network is refused before any connection to the broker is made.
    if (options.own_network) {
        return std::unexpected("a server in a network namespace of its own needs Linux");
    }
    auto socket = platform::tcp_connect("127.0.0.1", *port, std::chrono::seconds(10));
    if (!socket) {
        return std::unexpected("the peer broker cannot be reached: " + socket.error());
    }
    std::unique_ptr<Server> server(new Server());
    server->peer_ = std::make_unique<Peer>();
    server->peer_->socket = std::move(*socket);
    auto reply = server->peer_->ask(
        {{"start",
          {{"sshd_config", options.sshd_config}, {"populate_home", options.populate_home}}}});
    if (!reply) {
        return std::unexpected(reply.error());
    }
    auto facts = server_facts(*reply);
    if (!facts) {
        return std::unexpected(facts.error());
    }
    server->host_ = facts->host;
    server->port_ = facts->port;
    server->user_ = facts->user;
    server->password_ = facts->password;
    // home_ and the key file get Wine paths for this process, while remote_home_ keeps the Linux
    // path as the server names it.
    server->key_ = {wine_path(facts->key_path), facts->key_public_line};
    server->home_ = wine_path(facts->home);
    server->remote_home_ = facts->home;
    server->host_key_ = facts->host_key;
    return server;
}

std::string Server::known_hosts_line() const {
    return "[" + host() + "]:" + port_text() + " " + host_key();
}

namespace {

// A lost broker must fail the journey, never read as an answer ("never logged").
nlohmann::json answered(std::expected<nlohmann::json, std::string> reply) {
    // Throwing, rather than returning a value, keeps a failed request from passing for a real
    // answer such as a count of zero.
    if (!reply) {
        throw std::runtime_error(reply.error());
    }
    if (reply->contains("error")) {
        throw std::runtime_error("peer broker: " + reply->value("error", std::string()));
    }
    return *reply;
}

}  // namespace

std::size_t Server::log_count(const std::string& needle) const {
    // A reply without "count" throws a JSON exception from at().
    return answered(peer_->ask({{"log_count", needle}})).at("count").get<std::size_t>();
}

void Server::kill_sessions() {
    answered(peer_->ask({{"kill_sessions", true}}));
}

void Server::give(const std::filesystem::path& path) const {
    // The broker gets the Linux form of a path the tests made through Wine's Z: drive.
    answered(peer_->ask({{"give", linux_path(path)}}));
}

unsigned Server::mode(const std::string& relative_path) const {
    // The relative path is sent as given; the broker resolves it inside the home folder.
    return answered(peer_->ask({{"mode", relative_path}})).at("mode").get<unsigned>();
}

// Unlike the calls above, failures come back as errors instead of exceptions. A reply that lacks a
// field yields an empty string through value().
std::expected<ClientKey, std::string> Server::unknown_key(const std::string& name) const {
    auto reply = peer_->ask({{"unknown_key", name}});
    if (!reply) {
        return std::unexpected(reply.error());
    }
    if (reply->contains("error")) {
        return std::unexpected(reply->value("error", std::string()));
    }
    return ClientKey{wine_path(reply->value("private_path", std::string())),
                     reply->value("public_line", std::string())};
}

}  // namespace tidewell::e2e
