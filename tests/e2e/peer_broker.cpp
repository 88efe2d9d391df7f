// Starts throw-away servers (tests/e2e/server.hpp) on request, for test programs that cannot
// start Linux processes themselves: Windows test executables under Wine. Listens on loopback,
// prints its port on the first line of stdout, serves each connection on a thread of its own
// and stops, removing every server it still holds, on SIGTERM or SIGINT.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/peer_protocol.hpp"
#include "tests/e2e/server.hpp"

namespace {

using tidewell::e2e::Server;
using tidewell::e2e::ServerFacts;

// Hands back the next newline-ended line and keeps any bytes after it in `buffer` for the next
// call: with "a\nb" buffered it returns "a" and leaves "b". When the peer closes or recv fails it
// gives nullopt, and any unfinished line without its newline is dropped.
std::optional<std::string> read_line(int fd, std::string& buffer) {
    for (;;) {
        if (auto end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

// Each reply is one JSON text on one line. send may take only part of it, so the loop goes on from
// where it stopped. MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE, and false tells
// serve to stop.
bool write_line(int fd, const nlohmann::json& json) {
    const std::string line = json.dump() + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// A connection holds at most one server, made by a first "start" request; every other request acts
// on that server. Keys are checked in this order, so a request carrying several is answered for
// the first one found.
nlohmann::json answer(std::unique_ptr<Server>& server, const nlohmann::json& request) {
    if (request.contains("start")) {
        if (server) {
            return {{"error", "this connection already has a server"}};
        }
        const auto& start = request["start"];
        Server::Options options;
        // A missing sshd_config gives an empty list and a missing populate_home gives true.
        options.sshd_config = start.value("sshd_config", std::vector<std::string>{});
        options.populate_home = start.value("populate_home", true);
        auto started = Server::start(options);
        if (!started) {
            return {{"error", started.error()}};
        }
        server = std::move(*started);
        return to_json(ServerFacts{server->host(), server->port(), server->user(),
                                   server->password(), server->key().private_path,
                                   server->key().public_line, server->remote_home(),
                                   server->host_key()});
    }
    // Anything other than "start" before a server exists gets an error reply, not a throw.
    if (!server) {
        return {{"error", "ask for a server first"}};
    }
    if (request.contains("log_count")) {
        // get<std::string> throws on a value that is not a string; serve turns that into an error
        // reply.
        return {{"count", server->log_count(request["log_count"].get<std::string>())}};
    }
    if (request.contains("kill_sessions")) {
        server->kill_sessions();
        return nlohmann::json::object();
    }
    if (request.contains("give")) {
        server->give(request["give"].get<std::string>());
        return nlohmann::json::object();
    }
    if (request.contains("mode")) {
        return {{"mode", server->mode(request["mode"].get<std::string>())}};
    }
    if (request.contains("unknown_key")) {
        auto key = server->unknown_key(request["unknown_key"].get<std::string>());
        if (!key) {
            return {{"error", key.error()}};
        }
        return {{"private_path", key->private_path}, {"public_line", key->public_line}};
    }
    return {{"error", "unknown request " + request.dump()}};
}

// One reply line goes back for each request line, in order. Bad JSON and thrown errors become
// {"error": ...} replies, so the connection stays open. The loop ends when the peer closes or a
// reply cannot be sent, and the server is destroyed with `server` on return.
void serve(int fd) {
    std::unique_ptr<Server> server;
    std::string buffer;
    while (auto line = read_line(fd, buffer)) {
        nlohmann::json reply;
        try {
            reply = answer(server, nlohmann::json::parse(*line));
        } catch (const std::exception& e) {
            reply = {{"error", e.what()}};
        }
        if (!write_line(fd, reply)) {
            break;
        }
    }
    // The server (its sshd, account and folders) goes with the connection.
}

}  // namespace

int main() {
    // Every thread inherits the blocked set; the main thread alone takes the stop signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    // Blocked before the acceptor thread exists, so every thread inherits the mask and sigwait
    // below receives the signals. Otherwise their default action would end the process with
    // servers still up.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The zeroed port lets the kernel choose a free one; getsockname reads back which.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("peer_broker: listen");
        return 1;
    }
    // std::endl flushes, so whoever reads stdout gets the port at once.
    std::cout << ntohs(address.sin_port) << std::endl;

    std::mutex mutex;
    std::vector<int> clients;
    std::vector<std::thread> threads;
    std::thread acceptor([&] {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                // These failures concern one attempt only; other errors come from the shutdown
                // below.
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return;  // the listener was shut down
            }
            std::lock_guard lock(mutex);
            clients.push_back(fd);
            threads.emplace_back(serve, fd);
        }
    });

    int signal_number = 0;
    // Waits here until SIGTERM or SIGINT arrives.
    sigwait(&stop_signals, &signal_number);
    ::shutdown(listener, SHUT_RDWR);
    acceptor.join();
    {
        std::lock_guard lock(mutex);
        // Shutting each client down makes its blocked recv return 0, so serve returns and removes
        // its server; only then can the threads be joined.
        for (int fd : clients) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Closed only after every serve has returned, so no thread uses a descriptor number after it
    // is freed.
    for (int fd : clients) {
        ::close(fd);
    }
    ::close(listener);
    return 0;
}
