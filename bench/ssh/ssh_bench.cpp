// Upload/download of one large file through sshd on loopback: ours against OpenSSH's sftp
// with one request in flight (-R 1 -B 261120) and with its defaults, plus the connect time
// (TCP to first listing). Run as root for a throw-away /bin/sh login; prints a Markdown table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>

#include "core/session/connect.hpp"
#include "core/session/transfer_job.hpp"
#include "tests/support/sshd_fixture.hpp"

using namespace tidewell;
using namespace tidewell::test;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_of(const std::function<bool()>& run) {
    auto start = Clock::now();
    if (!run()) {
        std::cerr << "step failed\n";
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool run_job(SessionPtr session, TransferItem item, TransferKind kind) {
    bool ok = false;
    run_transfer_job(session, {item}, kind, 1, [&](TransferEvent event) {
        if (std::holds_alternative<TransferEvent::Done>(event.value)) {
            ok = true;
        } else if (auto* failed = std::get_if<TransferEvent::Failed>(&event.value)) {
            std::cerr << failed->error << "\n";
        }
    });
    return ok;
}

std::string last_cipher(const SshdServer& sshd) {
    auto log = sshd.log();
    auto at = log.rfind("kex: server->client cipher: ");
    if (at == std::string::npos) {
        return "?";
    }
    auto start = at + 28;
    return log.substr(start, log.find(' ', start) - start);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 256;
    int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    TempDir home;
    ScopedEnv home_env("HOME", home.path().string());
    auto sshd = SshdServer::start({"127.0.0.1", 0, {"LogLevel DEBUG1"}, ""});
    if (!sshd) {
        std::cerr << sshd.error() << "\n";
        return 1;
    }
    std::unique_ptr<LocalUser> user;
    std::string login = "root";
    if (running_as_root()) {
        auto created = LocalUser::create(home.path() / "login", "unused-password-1");
        if (!created) {
            std::cerr << created.error() << "\n";
            return 1;
        }
        user = std::move(*created);
        login = user->name();
    }
    auto key = generate_key(home.path(), "id_bench", "ed25519");
    (*sshd)->authorize(key->public_line);
    auto remote_dir = home.path() / "remote";
    std::filesystem::create_directories(remote_dir);
    run_process({"chown", login, remote_dir.string()});

    auto source = home.path() / "source.bin";
    {
        std::mt19937_64 random(42);
        std::vector<std::uint64_t> block((1 << 20) / 8);
        std::ofstream out(source, std::ios::binary);
        for (std::size_t i = 0; i < megabytes; ++i) {
            std::generate(block.begin(), block.end(), random);
            out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
        }
    }
    const double mb = static_cast<double>(megabytes) * 1048576.0 / 1e6;

    ConnectParams params;
    params.host = "127.0.0.1";
    params.port = (*sshd)->port();
    params.username = login;
    params.credentials = Credentials{Credentials::KeyFile{key->private_path, ""}};

    std::vector<double> connects;
    std::optional<OpenedSession> opened;
    for (int i = 0; i < 5; ++i) {
        connects.push_back(seconds_of([&] {
            auto result = connect_task(params, remote_dir.string());
            if (result) {
                opened = std::move(*result);
            }
            return result.has_value();
        }));
    }
    std::sort(connects.begin(), connects.end());
    auto our_cipher = last_cipher(**sshd);

    auto remote_file = (remote_dir / "bench.bin").string();
    auto download = home.path() / "download.bin";
    double best_up = 1e9, best_down = 1e9;
    for (int i = 0; i < rounds; ++i) {
        best_up =
            std::min(best_up, seconds_of([&] {
                         return run_job(opened->session, {source.string(), remote_file, false},
                                        TransferKind::Upload);
                     }));
        best_down =
            std::min(best_down, seconds_of([&] {
                         return run_job(opened->session, {download.string(), remote_file, false},
                                        TransferKind::Download);
                     }));
    }
    bool same = read_file(download) == read_file(source);

    auto openssh = [&](const std::vector<std::string>& extra, const std::string& command) {
        auto batch = home.path() / "batch";
        write_file(batch, command + "\n");
        std::vector<std::string> argv = {
            "sftp", "-q",
            "-i",   key->private_path,
            "-P",   std::to_string((*sshd)->port()),
            "-o",   "UserKnownHostsFile=" + (home.path() / "kh").string(),
            "-o",   "StrictHostKeyChecking=no",
            "-b",   batch.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(login + "@127.0.0.1");
        double best = 1e9;
        for (int i = 0; i < rounds; ++i) {
            best = std::min(best, seconds_of([&] { return run_process(argv).exit_code == 0; }));
        }
        return best;
    };
    std::vector<std::string> one_request = {"-R", "1", "-B", "261120"};
    auto put = "put " + source.string() + " " + remote_file;
    auto get = "get " + remote_file + " " + download.string();
    double one_up = openssh(one_request, put), one_down = openssh(one_request, get);
    double def_up = openssh({}, put), def_down = openssh({}, get);
    auto their_cipher = last_cipher(**sshd);

    std::printf("File: %zu MiB, best of %d; cipher: ours %s, OpenSSH %s; download intact: %s\n\n",
                megabytes, rounds, our_cipher.c_str(), their_cipher.c_str(), same ? "yes" : "NO");
    std::printf("| client | upload MB/s | download MB/s |\n|---|---|---|\n");
    std::printf("| Tidewell | %.0f | %.0f |\n", mb / best_up, mb / best_down);
    std::printf("| sftp -R 1 -B 261120 | %.0f | %.0f |\n", mb / one_up, mb / one_down);
    std::printf("| sftp (defaults) | %.0f | %.0f |\n\n", mb / def_up, mb / def_down);
    std::printf("Ratios to default sftp: upload %.2f, download %.2f\n", def_up / best_up,
                def_down / best_down);
    std::printf("Connect (TCP to first listing), median of 5: %.0f ms (min %.0f ms)\n",
                connects[2] * 1000, connects[0] * 1000);
    return same ? 0 : 1;
}
