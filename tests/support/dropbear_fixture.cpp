/*
 * Starts a root-only Dropbear server for interop tests. start picks a port (a free loopback one,
 * or a fixed one inside a network namespace) and builds the command line. It makes one host key
 * per type with dropbearkey, then spawns the process and waits until it listens or exits.
 * authorize_user appends a key to the user's own ~/.ssh/authorized_keys and gives that folder to
 * the user; the destructor stops the process.
 */
#include "tests/support/dropbear_fixture.hpp"

#include "tests/support/sshd_fixture.hpp"

namespace tidewell::test {

namespace {

// Inside a fresh network namespace every port is free.
constexpr std::uint16_t namespace_port = 2223;

}  // namespace

std::expected<std::unique_ptr<DropbearServer>, std::string> DropbearServer::start(
    DropbearOptions options) {
    if (!running_as_root()) {
        return std::unexpected("Dropbear logins of test users need root");
    }
    std::unique_ptr<DropbearServer> server(new DropbearServer());
    const auto& dir = server->dir_.path();
    if (options.port == 0) {
        options.port = options.netns.empty() ? free_port(server->address_) : namespace_port;
    }
    // free_port returns 0 when it could not bind, which is the only way the port is still 0 here.
    if (options.port == 0) {
        return std::unexpected("no free port on 127.0.0.1");
    }
    server->options_ = options;
    std::vector<std::string> argv;
    if (!options.netns.empty()) {
        argv = {"ip", "netns", "exec", options.netns};
    }
    // -F foreground, -E log to stderr, -w no root login, -m no message of the day.
    for (std::string arg : {"dropbear", "-F", "-E", "-w", "-m", "-p"}) {
        argv.push_back(arg);
    }
    argv.push_back(server->address_ + ":" + std::to_string(options.port));
    argv.push_back("-P");
    argv.push_back((dir / "dropbear.pid").string());
    if (options.keepalive_interval > 0) {
        argv.push_back("-K");
        argv.push_back(std::to_string(options.keepalive_interval));
    }
    for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
        auto path = (dir / (std::string("host_") + type)).string();
        if (auto made = run_checked({"dropbearkey", "-t", type, "-f", path}); !made) {
            return std::unexpected(made.error());
        }
        argv.push_back("-r");
        argv.push_back(path);
    }
    auto process = ChildProcess::spawn(argv, (dir / "dropbear.log").string());
    if (!process) {
        return std::unexpected("could not start dropbear");
    }
    server->process_ = std::move(*process);
    pid_t pid = server->process_.pid();
    bool listening =
        wait_until([&] { return listening_on(pid, options.port) || !server->process_.running(); });
    if (!listening || !server->process_.running()) {
        return std::unexpected("dropbear did not start: " + server->log());
    }
    return server;
}

DropbearServer::~DropbearServer() {
    process_.stop();
}

std::expected<void, std::string> DropbearServer::authorize_user(
    const std::string& user, const std::filesystem::path& home,
    const std::string& public_key_line) {
    auto ssh_dir = home / ".ssh";
    std::filesystem::create_directories(ssh_dir);
    auto keys = ssh_dir / "authorized_keys";
    // Appends to the existing file so several keys accumulate, and writes it with mode 0600.
    write_file(keys, read_file(keys) + public_key_line + "\n", 0600);
    // Sets the folder to exactly owner read, write and execute (0700), replacing its earlier mode.
    std::filesystem::permissions(ssh_dir, std::filesystem::perms::owner_all);
    // Dropbear ignores key files that the user does not own.
    return run_checked({"chown", "-R", user, ssh_dir.string()});
}

std::string DropbearServer::log() const {
    return read_file(dir_.path() / "dropbear.log");
}

}  // namespace tidewell::test
