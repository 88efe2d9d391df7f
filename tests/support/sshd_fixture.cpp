/*
 * Provides process and network helpers for the SSH test fixtures: checked command runs, free-port
 * lookup, detection of listening sockets, and per-peer TCP counters from ss. It also provides
 * throw-away resources: an OpenSSH sshd with its own config, host key and authorized_keys,
 * generated key pairs, an ssh-agent, a local user account and a veth-linked network namespace.
 * Each creator returns std::expected carrying the failing command's text. The destructors of
 * SshdServer, LocalUser and NetworkNamespace undo what start or create set up. Unique names come
 * from the PID plus a process-wide counter.
 */
#include "tests/support/sshd_fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string_view>

namespace tidewell::test {

// On a nonzero exit the error is the argv joined with spaces, then "failed: " and the command's
// output, e.g. "chown -R tw1x0 /h/.ssh failed: ...".
std::expected<void, std::string> run_checked(const std::vector<std::string>& argv,
                                             const std::string& input) {
    auto result = run_process(argv, input);
    if (result.exit_code != 0) {
        std::string command;
        for (const auto& arg : argv) {
            command += arg + " ";
        }
        return std::unexpected(command + "failed: " + result.output);
    }
    return {};
}

// Binds a socket to port 0 so the kernel assigns a port, reads the number back, then closes the
// socket; returns 0 if bind or getsockname fails.
std::uint16_t free_port(const std::string& address) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &bound.sin_addr);
    socklen_t length = sizeof(bound);
    std::uint16_t port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
        // The kernel stores the port in network byte order, so ntohs turns it into the host value.
        port = ntohs(bound.sin_port);
    }
    close(fd);
    return port;
}

bool listening_on(pid_t pid, std::uint16_t port) {
    // /proc/PID/net/tcp lists the sockets of the process's own network namespace:
    // "sl local_address rem_address st ...", addresses as hex "IP:PORT", 0A = LISTEN.
    std::string table = read_file("/proc/" + std::to_string(pid) + "/net/tcp");
    // Formats the port as /proc writes it, four upper-case hex digits after a colon, e.g. 2222
    // gives ":08AE"; six characters with the terminator fit in eight.
    char wanted[8];
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::size_t at = 0;
    // Each pass moves past the next newline before reading a line, so the header line is never
    // parsed; an empty last line leaves its fields empty and cannot match.
    while ((at = table.find('\n', at)) != std::string::npos) {
        ++at;
        auto end = table.find('\n', at);
        auto line = table.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // Only the port suffix of the local address is compared, so a listener on any local IP
        // with this port counts.
        if (local.ends_with(wanted) && state == "0A") {
            return true;
        }
    }
    return false;
}

// Maps each established peer of the given local port to its sent segments and acked bytes; the map
// is empty when ss fails.
std::map<std::string, TcpSent> tcp_sent_from(std::uint16_t port) {
    // ss gives each socket a line "Recv-Q Send-Q local peer" followed by an indented line of
    // its TCP_INFO fields, "data_segs_out:N" and "bytes_acked:N" among them (left out while 0).
    auto listed = run_process({"ss", "-H", "-t", "-i", "-n", "state", "established", "sport", "=",
                               ":" + std::to_string(port)});
    std::map<std::string, TcpSent> sent;
    if (listed.exit_code != 0) {
        return sent;
    }
    // Finds " name:" and parses the digits after it, skipping the space and colon (name.size() +
    // 2); a field ss leaves out reads as 0.
    const auto field = [](const std::string& line, std::string_view name) -> std::uint64_t {
        const auto at = line.find(std::string(" ") + std::string(name) + ":");
        return at == std::string::npos
                   ? 0
                   : std::strtoull(line.c_str() + at + name.size() + 2, nullptr, 10);
    };
    std::istringstream lines(listed.output);
    std::string line;
    std::string peer;
    while (std::getline(lines, line)) {
        if (line.empty()) {
            continue;
        }
        // An unindented line starts a new socket, and its fourth field is the peer. The peer is
        // recorded with zero counters so it appears even without an info line, and indented lines
        // that follow fill in that peer's counters.
        if (line[0] != ' ' && line[0] != '\t') {
            std::istringstream fields(line);
            std::string receive_queue, send_queue, local;
            fields >> receive_queue >> send_queue >> local >> peer;
            sent[peer] = {};
        } else if (!peer.empty()) {
            sent[peer] = {field(line, "data_segs_out"), field(line, "bytes_acked")};
        }
    }
    return sent;
}

namespace {

// An atomic counter, so threads in one process still draw distinct suffixes.
std::atomic<int> name_counter{0};

// E.g. PID 4321 gives "4321x0", then "4321x1".
std::string unique_suffix() {
    return std::to_string(getpid()) + "x" + std::to_string(name_counter++);
}

}  // namespace

bool running_as_root() {
    return geteuid() == 0;
}

// Keeps the key type and base64 and drops the comment and newline, e.g. "ssh-ed25519 AAAA... id\n"
// gives "ssh-ed25519 AAAA...".
std::string key_text(const std::string& public_line) {
    auto first = public_line.find(' ');
    auto second = public_line.find_first_of(" \n", first + 1);
    return public_line.substr(0, second);
}

// Inside a namespace the port comes from the PID, e.g. PID 12345 gives 20000 + 12345 % 20000 =
// 32345.
std::expected<std::unique_ptr<SshdServer>, std::string> SshdServer::start(SshdOptions options) {
    std::unique_ptr<SshdServer> server(new SshdServer());
    const auto& dir = server->dir();
    if (options.port == 0) {
        options.port = options.netns.empty() ? free_port(options.listen_address)
                                             : static_cast<std::uint16_t>(20000 + getpid() % 20000);
    }
    if (options.port == 0) {
        return std::unexpected("no free port on " + options.listen_address);
    }
    server->options_ = options;
    auto host_key = dir / "host_ed25519";
    if (auto made = run_checked(
            {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "", "-f", host_key.string()});
        !made) {
        return std::unexpected(made.error());
    }
    // Kept without a comment, in the form the tests expect in known_hosts.
    server->host_key_ = key_text(read_file(dir / "host_ed25519.pub"));
    // The key file starts empty before sshd reads its config; authorize appends to it later.
    write_file(dir / "authorized_keys", "", 0644);

    // StrictModes no lets sshd use files in the temporary folder whatever their ownership or
    // modes. Keyboard-interactive is off, so password logins offer only the "password" method.
    std::string config = "Port " + std::to_string(options.port) + "\n" + "ListenAddress " +
                         options.listen_address + "\n" + "HostKey " + host_key.string() + "\n" +
                         "PidFile " + (dir / "sshd.pid").string() + "\n" + "AuthorizedKeysFile " +
                         (dir / "authorized_keys").string() + "\n" +
                         "UsePAM no\n"
                         "StrictModes no\n"
                         "PasswordAuthentication yes\n"
                         "KbdInteractiveAuthentication no\n"
                         "PubkeyAuthentication yes\n"
                         "PermitRootLogin prohibit-password\n"
                         "AllowTcpForwarding yes\n"
                         "LogLevel " +
                         options.log_level + "\n" + "Subsystem sftp /usr/lib/openssh/sftp-server\n";
    // Extra lines go after the fixed ones, each on its own line.
    for (const auto& line : options.extra_config) {
        config += line + "\n";
    }
    write_file(dir / "sshd_config", config, 0644);
    // sshd will not start without its privilege-separation directory, /run/sshd.
    std::filesystem::create_directories("/run/sshd");

    std::vector<std::string> argv;
    if (!options.netns.empty()) {
        argv = {"ip", "netns", "exec", options.netns};
    }
    // -D keeps sshd in the foreground under ChildProcess, and -E sends its log to the file that
    // log() reads.
    for (const char* arg : {"/usr/sbin/sshd", "-D", "-f"}) {
        argv.push_back(arg);
    }
    argv.push_back((dir / "sshd_config").string());
    argv.push_back("-E");
    argv.push_back((dir / "sshd.log").string());
    auto process = ChildProcess::spawn(argv, (dir / "sshd.out").string());
    if (!process) {
        return std::unexpected("could not start sshd");
    }
    server->process_ = std::move(*process);
    // Readiness comes from sshd's own log line, not from /proc, and the wait also ends early if
    // the process has exited.
    bool listening = wait_until([&] {
        return server->log().find("Server listening on") != std::string::npos ||
               !server->process_.running();
    });
    if (!listening || !server->process_.running()) {
        return std::unexpected("sshd did not start: " + server->log() +
                               read_file(dir / "sshd.out"));
    }
    return server;
}

SshdServer::~SshdServer() {
    process_.stop();
}

std::string SshdServer::log() const {
    return read_file(dir() / "sshd.log");
}

// Restarts each search one character after a hit, so overlapping matches count, e.g. "aa" in "aaa"
// counts 2.
std::size_t SshdServer::log_count(const std::string& needle) const {
    auto text = log();
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Adds a newline only when the text does not already end in one, so a key line without a newline
// cannot run into the next key.
void SshdServer::authorize(const std::string& public_key_line) {
    auto path = dir() / "authorized_keys";
    auto text = read_file(path);
    text += public_key_line;
    if (text.empty() || text.back() != '\n') {
        text += '\n';
    }
    write_file(path, text, 0644);
}

// ssh-keygen gets the passphrase by -N (empty for no encryption) and the file name as comment; RSA
// keys get a fixed 2048 bits.
std::expected<KeyPair, std::string> generate_key(const std::filesystem::path& dir,
                                                 const std::string& name, const std::string& type,
                                                 const std::string& format,
                                                 const std::string& passphrase) {
    auto path = dir / name;
    std::vector<std::string> argv = {"ssh-keygen", "-q", "-t", type, "-N",
                                     passphrase,   "-C", name, "-f", path.string()};
    if (type == "rsa") {
        argv.insert(argv.end(), {"-b", "2048"});
    }
    if (!format.empty()) {
        argv.insert(argv.end(), {"-m", format});
    }
    if (auto made = run_checked(argv); !made) {
        return std::unexpected(made.error());
    }
    // Returns the private file path and the whole .pub text, comment and newline included.
    return KeyPair{path.string(), read_file(path.string() + ".pub")};
}

std::expected<std::unique_ptr<SshAgent>, std::string> SshAgent::start(
    const std::filesystem::path& dir) {
    auto agent = std::make_unique<SshAgent>();
    agent->socket_ = (dir / "agent.sock").string();
    // -D keeps the agent in the foreground, and -a fixes its socket path inside dir.
    auto process = ChildProcess::spawn({"ssh-agent", "-D", "-a", agent->socket_});
    if (!process) {
        return std::unexpected("could not start ssh-agent");
    }
    agent->process_ = std::move(*process);
    // The agent is usable only once the socket file exists.
    if (!wait_until([&] { return std::filesystem::exists(agent->socket_); })) {
        return std::unexpected("ssh-agent did not create its socket");
    }
    return agent;
}

std::expected<void, std::string> SshAgent::add(const std::string& private_path) {
    // ssh-add reaches this agent only through SSH_AUTH_SOCK, which env sets for that one command.
    return run_checked({"env", "SSH_AUTH_SOCK=" + socket_, "ssh-add", "-q", private_path});
}

std::expected<void, std::string> SshAgent::remove_plain_key(const std::string& private_path) {
    // -d removes the key, and -k limits the removal to the plain key, leaving any certificate
    // loaded.
    return run_checked(
        {"env", "SSH_AUTH_SOCK=" + socket_, "ssh-add", "-q", "-k", "-d", private_path});
}

std::expected<std::unique_ptr<LocalUser>, std::string> LocalUser::create(
    const std::filesystem::path& home, const std::string& password) {
    if (!running_as_root()) {
        return std::unexpected("creating a local user needs root");
    }
    auto user = std::make_unique<LocalUser>();
    // E.g. "tw4321x0", unique per process and call.
    std::string name = "tw" + unique_suffix();
    std::filesystem::create_directories(home);
    // -M creates no home folder; the folder already exists from the line before.
    if (auto added = run_checked({"useradd", "-M", "-d", home.string(), "-s", "/bin/sh", name});
        !added) {
        return std::unexpected(added.error());
    }
    user->name_ = name;
    // chpasswd takes a lock on the shadow file; a parallel test may briefly hold it.
    std::expected<void, std::string> set;
    // Up to 20 tries 100 ms apart, about two seconds in all.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // chpasswd reads "name:password" lines from standard input.
        set = run_checked({"chpasswd"}, name + ":" + password + "\n");
        if (set) {
            break;
        }
        usleep(100'000);
    }
    if (!set) {
        return std::unexpected(set.error());
    }
    // Hands the home folder to the new account.
    if (auto owned = run_checked({"chown", name, home.string()}); !owned) {
        return std::unexpected(owned.error());
    }
    return user;
}

// Deletes only accounts that create has added; a userdel that still fails after 20 tries is left
// alone.
LocalUser::~LocalUser() {
    if (!name_.empty()) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (run_process({"userdel", "-f", name_}).exit_code == 0) {
                break;
            }
            usleep(100'000);
        }
    }
}

// Creates a namespace joined to the host by a veth pair on a /30 subnet. Once name_ is set, an
// early error return destroys ns, so the destructor removes whatever was built.
std::expected<std::unique_ptr<NetworkNamespace>, std::string> NetworkNamespace::create() {
    if (!running_as_root()) {
        return std::unexpected("network namespaces need root");
    }
    auto ns = std::make_unique<NetworkNamespace>();
    auto pid = static_cast<unsigned>(getpid());
    ns->name_ = "twns" + unique_suffix();
    // PID 123456789 gives "twv3456789", and with its "a"/"b" suffix that stays within Linux's
    // 15-character interface name limit.
    ns->link_ = "twv" + std::to_string(pid % 10'000'000);
    // A /30 derived from the PID, so parallel test processes never share a subnet.
    std::string prefix = "10." + std::to_string(64 + ((pid >> 14) & 63)) + "." +
                         std::to_string((pid >> 6) & 255) + ".";
    unsigned base = (pid & 63) << 2;
    ns->host_address_ = prefix + std::to_string(base + 1);
    ns->ns_address_ = prefix + std::to_string(base + 2);
    const std::string outside = ns->link_ + "a", inside = ns->link_ + "b";
    // The inside end must move into the namespace before it is addressed there, and loopback is
    // brought up so servers can bind inside.
    std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", ns->name_},
        {"ip", "link", "add", outside, "type", "veth", "peer", "name", inside},
        {"ip", "link", "set", inside, "netns", ns->name_},
        {"ip", "addr", "add", ns->host_address_ + "/30", "dev", outside},
        {"ip", "link", "set", outside, "up"},
        {"ip", "netns", "exec", ns->name_, "ip", "addr", "add", ns->ns_address_ + "/30", "dev",
         inside},
        {"ip", "netns", "exec", ns->name_, "ip", "link", "set", inside, "up"},
        {"ip", "netns", "exec", ns->name_, "ip", "link", "set", "lo", "up"},
    };
    // Stops at the first failing step and returns that step's error.
    for (const auto& step : steps) {
        if (auto done = run_checked(step); !done) {
            return std::unexpected(done.error());
        }
    }
    return ns;
}

// Shapes the outside end with a token bucket at the given tc rate string, e.g. "1mbit"; a second
// call fails while the first qdisc remains, until lift_rate_limit deletes it.
std::expected<void, std::string> NetworkNamespace::limit_rate(const std::string& rate) const {
    return run_checked({"tc", "qdisc", "add", "dev", link_ + "a", "root", "tbf", "rate", rate,
                        "burst", "32kb", "latency", "400ms"});
}

std::expected<void, std::string> NetworkNamespace::lift_rate_limit() const {
    return run_checked({"tc", "qdisc", "del", "dev", link_ + "a", "root"});
}

// Inside the namespace, adds a table with input and output chains whose policy is drop and which
// hold no rules, so every packet both ways is discarded.
std::expected<void, std::string> NetworkNamespace::drop_all_traffic() const {
    const std::vector<std::string> in_ns = {"ip", "netns", "exec", name_, "nft"};
    auto nft = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = in_ns;
        argv.insert(argv.end(), args.begin(), args.end());
        return run_checked(argv);
    };
    for (auto step : {std::vector<std::string>{"add", "table", "inet", "tidewell_drop"},
                      std::vector<std::string>{"add", "chain", "inet", "tidewell_drop", "in",
                                               "{ type filter hook input priority 0; policy "
                                               "drop; }"},
                      std::vector<std::string>{"add", "chain", "inet", "tidewell_drop", "out",
                                               "{ type filter hook output priority 0; policy "
                                               "drop; }"}}) {
        // Returns the first failing nft step's error, leaving earlier steps in place.
        if (auto done = nft(step); !done) {
            return done;
        }
    }
    return {};
}

// Errors are ignored, as the namespace or link may already be gone.
NetworkNamespace::~NetworkNamespace() {
    if (!name_.empty()) {
        run_process({"ip", "netns", "del", name_});
        run_process({"ip", "link", "del", link_ + "a"});
    }
}

}  // namespace tidewell::test
