/*
 * Starts a root-only ProFTPD with mod_sftp as an SSH server for interop tests. start picks a port
 * and makes PEM host keys. It writes a config for the options and validates it with proftpd -t,
 * then spawns the server and waits until it listens or exits. Public keys live in the server's own
 * folder, one RFC 4716 file per user under keys/, which authorize_user fills. log joins the
 * server, mod_sftp and trace logs.
 */
#include "tests/support/proftpd_fixture.hpp"

#include "tests/support/sshd_fixture.hpp"

namespace tidewell::test {

namespace {

// Inside a fresh network namespace every port is free.
constexpr std::uint16_t namespace_port = 2222;

}  // namespace

std::expected<std::unique_ptr<ProftpdServer>, std::string> ProftpdServer::start(
    ProftpdOptions options) {
    if (!running_as_root()) {
        return std::unexpected("ProFTPD logins of test users need root");
    }
    std::unique_ptr<ProftpdServer> server(new ProftpdServer());
    const auto& dir = server->dir_.path();
    if (options.port == 0) {
        // Outside a namespace a free loopback port is asked for; inside one the fixed port is
        // used.
        options.port = options.netns.empty() ? free_port(server->address_) : namespace_port;
    }
    if (options.port == 0) {
        return std::unexpected("no free port on 127.0.0.1");
    }
    server->options_ = options;
    // mod_sftp reads RSA and ECDSA host keys in PEM form.
    for (const char* type : {"rsa", "ecdsa"}) {
        auto path = (dir / (std::string("host_") + type)).string();
        if (auto made =
                run_checked({"ssh-keygen", "-q", "-t", type, "-m", "PEM", "-N", "", "-f", path});
            !made) {
            return std::unexpected(made.error());
        }
    }
    std::filesystem::create_directories(dir / "keys");

    const std::string d = dir.string();
    // Binds only to the one address, keeps every file in the temporary folder, and runs as
    // nobody:nogroup. It checks passwords against Unix accounts without requiring a valid shell,
    // and looks up keys in keys/%u, where %u is the login name.
    std::string config =
        "ServerType standalone\n"
        "ServerName \"tidewell test\"\n"
        "UseIPv6 off\n"
        "DefaultAddress " +
        server->address_ +
        "\n"
        "SocketBindTight on\n"
        "Port " +
        std::to_string(options.port) +
        "\n"
        "PidFile " +
        d + "/proftpd.pid\n" + "ScoreboardFile " + d +
        "/proftpd.scoreboard\n"
        "DelayTable none\n"
        "WtmpLog off\n"
        "TransferLog none\n"
        "UseReverseDNS off\n"
        "SystemLog " +
        d +
        "/proftpd.log\n"
        "User nobody\n"
        "Group nogroup\n"
        "AuthOrder mod_auth_unix.c\n"
        "RequireValidShell off\n"
        "AllowOverwrite on\n"
        "ModulePath /usr/lib/proftpd\n"
        "LoadModule mod_sftp.c\n"
        "SFTPEngine on\n"
        "SFTPLog " +
        d + "/sftp.log\n" + "SFTPHostKey " + d + "/host_rsa\n" + "SFTPHostKey " + d +
        "/host_ecdsa\n" + "SFTPAuthorizedUserKeys file:" + d + "/keys/%u\n";
    // keyboard_interactive_only loads the PAM module and offers keyboard-interactive and publickey
    // only; otherwise publickey and password are offered.
    if (options.keyboard_interactive_only) {
        config +=
            "LoadModule mod_sftp_pam.c\n"
            "SFTPAuthMethods keyboard-interactive publickey\n";
    } else {
        config += "SFTPAuthMethods publickey password\n";
    }
    if (options.client_alive_interval > 0) {
        // "SFTPClientAlive 2 N" allows two unanswered probes N seconds apart, e.g. interval 5
        // gives "SFTPClientAlive 2 5".
        config += "SFTPClientAlive 2 " + std::to_string(options.client_alive_interval) + "\n";
        // mod_sftp logs each probe it sends in its trace only.
        config += "TraceLog " + d + "/trace.log\nTrace ssh2:9\n";
    }
    write_file(dir / "proftpd.conf", config, 0644);
    // Validating first turns a config error into a returned message, not a server that never
    // starts listening.
    if (auto checked = run_checked({"proftpd", "-t", "-c", d + "/proftpd.conf"}); !checked) {
        return std::unexpected(checked.error());
    }

    std::vector<std::string> argv;
    if (!options.netns.empty()) {
        argv = {"ip", "netns", "exec", options.netns};
    }
    // -n keeps proftpd in the foreground, so the spawned process is the server whose sockets
    // listening_on inspects.
    for (const std::string& arg :
         {std::string("proftpd"), std::string("-n"), std::string("-c"), d + "/proftpd.conf"}) {
        argv.push_back(arg);
    }
    auto process = ChildProcess::spawn(argv, d + "/proftpd.out");
    if (!process) {
        return std::unexpected("could not start proftpd");
    }
    server->process_ = std::move(*process);
    pid_t pid = server->process_.pid();
    bool listening =
        wait_until([&] { return listening_on(pid, options.port) || !server->process_.running(); });
    if (!listening || !server->process_.running()) {
        // Startup failures may appear on stdout or in the logs, so both are returned.
        return std::unexpected("proftpd did not start: " + read_file(dir / "proftpd.out") +
                               server->log());
    }
    return server;
}

ProftpdServer::~ProftpdServer() {
    process_.stop();
}

// The home argument goes unused: mod_sftp reads keys from this server's folder, not the user's
// home.
std::expected<void, std::string> ProftpdServer::authorize_user(const std::string& user,
                                                               const std::filesystem::path&,
                                                               const std::string& public_key_line) {
    // mod_sftp takes keys in RFC 4716 form only.
    auto openssh_form = dir_.path() / (user + ".pub");
    write_file(openssh_form, public_key_line + "\n", 0644);
    // ssh-keygen -e prints the key in RFC 4716 form, and that captured output becomes the key file
    // text.
    auto converted = run_process({"ssh-keygen", "-e", "-f", openssh_form.string()});
    if (converted.exit_code != 0) {
        return std::unexpected("ssh-keygen -e failed: " + converted.output);
    }
    auto path = dir_.path() / "keys" / user;
    // Appends, so several keys for the same user accumulate in one file.
    write_file(path, read_file(path) + converted.output, 0644);
    return {};
}

std::string ProftpdServer::log() const {
    return read_file(dir_.path() / "proftpd.log") + read_file(dir_.path() / "sftp.log") +
           read_file(dir_.path() / "trace.log");
}

}  // namespace tidewell::test
