// Transfers through the real window against a real sshd on loopback, beside the transfer
// engine alone on a session of its own to the same server, and a 100,000-entry folder opened
// in the window beside OpenSSH's `sftp -b` listing it.
//
//   window_bench [MiB] [rounds]      (defaults 1024 and 3; needs root for the throw-away login)
//
// The window runs as the program does (startup, window, runtime, offscreen Qt platform unless
// QT_QPA_PLATFORM says otherwise). A window transfer is timed from the F5 key event to the
// moment the tab's transfer has ended; meanwhile the benchmark's own thread (the window's
// main thread) wakes only every 5 ms to check that, and its CPU time is measured.

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/bench_rounds.hpp"
#include "core/session/connect.hpp"
#include "core/session/transfer_job.hpp"
#include "tests/e2e/harness.hpp"
#include "tests/e2e/server.hpp"
#include "ui/window/app_window.hpp"

namespace {

using namespace tidewell;
using namespace tidewell::bench;
using e2e::Side;

constexpr int LISTING_ENTRIES = 100000;

// Runs the window's event loop until `done` holds, checking every 5 ms.
void run_until(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(5);
    if (!done()) {
        loop.exec();
    }
}

struct Sample {
    double seconds = 0;
    double main_cpu = 0;     // the main thread's CPU seconds
    double process_cpu = 0;  // all threads of this process
};

struct Samples {
    std::vector<double> seconds, main_share, process_share;
    void add(const Sample& s) {
        seconds.push_back(s.seconds);
        main_share.push_back(s.main_cpu / s.seconds);
        process_share.push_back(s.process_cpu / s.seconds);
    }
};

template <typename Body>
Sample measure(Body body) {
    const double main_before = thread_cpu_seconds();
    const double process_before = process_cpu_seconds();
    const auto start = Clock::now();
    body();
    Sample s;
    s.seconds = seconds_since(start);
    s.main_cpu = thread_cpu_seconds() - main_before;
    s.process_cpu = process_cpu_seconds() - process_before;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);
    std::printf("load average at start: %s\n", load_average().c_str());

    e2e::Desktop desktop;
    desktop.skip_welcome();
    auto server = e2e::Server::start({.sshd_config = {}, .populate_home = false});
    if (!server) {
        std::fprintf(stderr, "no throw-away server: %s\n", server.error().c_str());
        return 1;
    }
    const auto& srv = **server;
    const auto remote_big = srv.home() / "down.bin";
    const auto local_big = desktop.home() / "up.bin";
    write_random(remote_big.string(), megabytes);
    std::filesystem::copy_file(remote_big, local_big);
    const auto many = srv.home() / "many";
    std::filesystem::create_directories(many);
    for (int i = 0; i < LISTING_ENTRIES; ++i) {
        std::ofstream(many / ("entry-" + std::to_string(i)));
    }
    srv.give(srv.home());
    const double bytes = static_cast<double>(megabytes) * 1048576.0;

    e2e::Program program;
    program.type("Host", srv.host());
    program.type("Port", srv.port_text());
    program.type("Username", srv.user());
    program.choose("Auth", "Key File");
    program.type("Key file path", srv.key().private_path);
    program.click("Connect");
    if (!program.wait_for_text("Connected to " + srv.host()) ||
        !program.wait_for_row(Side::Remote, "down.bin") ||
        !program.wait_for_row(Side::Local, "up.bin")) {
        std::fprintf(stderr, "the window did not connect: %s\n", program.tab().status.c_str());
        return 1;
    }

    // The engine alone, on a session of its own to the same server.
    ConnectParams params;
    params.host = srv.host();
    params.port = srv.port();
    params.username = srv.user();
    params.credentials = Credentials{Credentials::KeyFile{srv.key().private_path, ""}};
    auto opened = connect_task(params, srv.home().string());
    if (!opened) {
        std::fprintf(stderr, "engine connect: %s\n", opened.error().c_str());
        return 1;
    }
    const SessionPtr engine = opened->session;

    const auto download_target = desktop.home() / "down.bin";
    const auto engine_target = desktop.home() / "engine-down.bin";
    const auto upload_target = srv.home() / "up.bin";

    // F5 on the selected row, as a user presses it in the focused pane; until the tab's
    // transfer has ended.
    auto window_transfer = [&](Side side, const std::string& name) {
        program.click_row(side, name);
        program.settle();
        const std::size_t logged = program.tab().log.size();
        QWidget* focused = QApplication::focusWidget();
        const Sample s = measure([&] {
            QTest::keyClick(focused != nullptr ? focused : &program.window(), Qt::Key_F5);
            run_until(
                [&] { return !program.tab().transferring && program.tab().log.size() > logged; });
        });
        const auto& entry = program.tab().log.back();
        if (entry.message.rfind("Downloaded", 0) != 0 && entry.message.rfind("Uploaded", 0) != 0) {
            std::fprintf(stderr, "window transfer failed: %s\n", entry.message.c_str());
            std::exit(1);
        }
        return s;
    };
    auto engine_transfer = [&](TransferItem item, TransferKind kind) {
        return measure([&] {
            bool ok = false;
            run_transfer_job(engine, {std::move(item)}, kind, 1, [&](TransferEvent event) {
                ok = ok || std::holds_alternative<TransferEvent::Done>(event.value);
            });
            if (!ok) {
                std::fprintf(stderr, "engine transfer failed\n");
                std::exit(1);
            }
        });
    };
    auto check_size = [&](const std::filesystem::path& path) {
        if (std::filesystem::file_size(path) != megabytes << 20) {
            std::fprintf(stderr, "%s is incomplete\n", path.c_str());
            std::exit(1);
        }
    };

    Samples window_down, engine_down, window_up, engine_up;
    for (int round = 0; round < rounds; ++round) {
        // Turns alternate which of the two goes first.
        const bool window_first = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == window_first) {
                std::filesystem::remove(download_target);
                window_down.add(window_transfer(Side::Remote, "down.bin"));
                check_size(download_target);
                std::filesystem::remove(upload_target);
                window_up.add(window_transfer(Side::Local, "up.bin"));
                check_size(upload_target);
            } else {
                std::filesystem::remove(engine_target);
                engine_down.add(engine_transfer(
                    {engine_target.string(), remote_big.string(), false}, TransferKind::Download));
                check_size(engine_target);
                std::filesystem::remove(upload_target);
                engine_up.add(engine_transfer({local_big.string(), upload_target.string(), false},
                                              TransferKind::Upload));
                check_size(upload_target);
            }
        }
    }

    // The 100,000-entry folder: double click to the status line counting its entries, against
    // OpenSSH's `sftp -b` with `ls -1` less its set-up (a batch with `pwd` alone).
    auto openssh = [&](const std::string& command) {
        return [&, command] {
            const auto batch = desktop.root() / "batch";
            std::ofstream(batch) << command << "\n";
            return run_quietly({"sftp", "-q", "-i", srv.key().private_path, "-P", srv.port_text(),
                                "-o", "UserKnownHostsFile=" + desktop.known_hosts().string(), "-b",
                                batch.string(), srv.user() + "@" + srv.host()});
        };
    };
    const std::string counted = "Remote: " + std::to_string(LISTING_ENTRIES) + " items";
    auto shows_count = [&] {
        for (const auto& text : program.visible_texts()) {
            if (text.find(counted) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    auto open_many = [&] {
        program.double_click_row(Side::Remote, "many");
        return true;
    };
    std::vector<double> window_list, sftp_list, sftp_setup;
    for (int round = 0; round < rounds; ++round) {
        window_list.push_back(seconds_of([&] {
            open_many();
            run_until(shows_count);
            return true;
        }));
        // Back up for the next round, untimed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        run_until([&] { return program.tab().remote_path == srv.home().string(); });
        program.wait_for_row(Side::Remote, "many");
        sftp_list.push_back(seconds_of(openssh("ls -1 " + many.string())));
        sftp_setup.push_back(seconds_of(openssh("pwd")));
    }

    auto mbs = [&](const std::vector<double>& seconds) { return bytes / median(seconds) / 1e6; };
    auto pct = [](const std::vector<double>& share) { return 100 * median(share); };
    std::printf("File: %zu MiB, median of %d rounds (window and engine taking turns)\n\n",
                megabytes, rounds);
    std::printf(
        "| | window MB/s | engine alone MB/s | window / engine | window main thread CPU "
        "| window process CPU | engine process CPU |\n|---|---|---|---|---|---|---|\n");
    std::printf("| download | %.0f | %.0f | %.2f | %.1f %% | %.0f %% | %.0f %% |\n",
                mbs(window_down.seconds), mbs(engine_down.seconds),
                median(engine_down.seconds) / median(window_down.seconds),
                pct(window_down.main_share), pct(window_down.process_share),
                pct(engine_down.process_share));
    std::printf("| upload | %.0f | %.0f | %.2f | %.1f %% | %.0f %% | %.0f %% |\n\n",
                mbs(window_up.seconds), mbs(engine_up.seconds),
                median(engine_up.seconds) / median(window_up.seconds), pct(window_up.main_share),
                pct(window_up.process_share), pct(engine_up.process_share));
    const double sftp_net = median(sftp_list) - median(sftp_setup);
    std::printf(
        "Open a folder of %d entries: window %.3f s (double click to the status line "
        "counting them); sftp -b `ls -1` %.3f s less set-up %.3f s = %.3f s; "
        "window %.2f× faster\n",
        LISTING_ENTRIES, median(window_list), median(sftp_list), median(sftp_setup), sftp_net,
        sftp_net / median(window_list));
    std::printf("load average at end: %s\n", load_average().c_str());
    return 0;
}
