// Transfers and listings through sshd on loopback: ours against OpenSSH's sftp with one request
// in flight (-R 1 -B 261120) and with its defaults, plus the connect time (TCP to first
// listing). Run as root for a throw-away /bin/sh login; prints Markdown tables.
//
//   ssh_bench [MiB] [rounds]      (defaults 1024 and 5)
//
// Like with like: our transfers run on an open session, and every OpenSSH batch pays for its
// start, login and SFTP start. So each round also runs a batch with only `pwd`, and the
// median of those set-up times is taken out of OpenSSH's medians of the same rounds.
//
// Big files also run through a minimal one-thread loop on a blocking libssh channel with one
// request in flight, on an open session (bench/support/one_thread_sftp.hpp): what our transfer
// model can reach on this library and machine with nothing around each request.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "bench/support/bench_rounds.hpp"
#include "bench/support/one_thread_sftp.hpp"
#include "core/session/connect.hpp"
#include "core/session/remote_ops.hpp"
#include "core/session/transfer_job.hpp"
#include "tests/support/sshd_fixture.hpp"
#include "ui/helpers/listing.hpp"

using namespace tidewell;
using namespace tidewell::test;
using namespace tidewell::bench;

namespace {

// Row labels below spell these counts out as text ("2000 x 4 KiB", "100,000"), so changing a value
// here needs those labels changed too. The tree rows count 2000 × 4096 = 8,192,000 bytes, shown as
// MB/s with MB = 10^6.
constexpr int TREE_FILES = 2000;
constexpr int TREE_DIRS = 10;
constexpr std::size_t TREE_FILE_SIZE = 4096;
constexpr int LISTING_ENTRIES = 100000;

// Runs a single item through the transfer job and reports success only when a Done event was seen;
// a Failed event prints its error and leaves `ok` false. `ok` is read once run_transfer_job has
// returned.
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

// What the pane does with a listing: rows for the view, sorted by name.
bool list_like_the_pane(const RemoteSession& session, const std::string& dir, std::size_t expect) {
    // A failed listing prints its error and counts as a failed step, which makes seconds_of end
    // the benchmark. Callers pass LISTING_ENTRIES + 1 as `expect`, one row more than the files
    // created.
    auto listing = list_dir(session, dir);
    if (!listing) {
        std::cerr << listing.error() << "\n";
        return false;
    }
    auto entries = entries_from_remote(*listing, false);
    sort_entries(entries, SortColumn::Name, true);
    return entries.size() == expect;
}

// Takes the last key exchange in the sshd log, so the answer belongs to the newest connection. It
// needs the LogLevel DEBUG1 set at start; without that line it returns "?".
std::string last_cipher(const SshdServer& sshd) {
    auto log = sshd.log();
    auto at = log.rfind("kex: server->client cipher: ");
    if (at == std::string::npos) {
        return "?";
    }
    // 28 is the length of the searched prefix. The cipher name ends at the next space, or at the
    // end of the log if there is none.
    auto start = at + 28;
    return log.substr(start, log.find(' ', start) - start);
}

// The CPU time of this process (all its threads) and how often one of its threads gave up the
// CPU to wait, summed over the runs of one contender.
struct Usage {
    double cpu_seconds = 0;
    long waits = 0;
    int runs = 0;
};

// Wraps a contender so its CPU time and voluntary context switches (ru_nvcsw) are added to `usage`
// on every run. `usage` is held by reference and must outlive the returned function. The getrusage
// calls fall inside the timed run.
std::function<bool()> counted(std::function<bool()> run, Usage& usage) {
    return [run = std::move(run), &usage] {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const double cpu_before = process_cpu_seconds();
        const bool ok = run();
        usage.cpu_seconds += process_cpu_seconds() - cpu_before;
        getrusage(RUSAGE_SELF, &after);
        usage.waits += after.ru_nvcsw - before.ru_nvcsw;
        ++usage.runs;
        return ok;
    };
}

// `setup` is the median of OpenSSH's `pwd`-only batches. `model` and `defaults` hold OpenSSH
// medians with that set-up already subtracted.
struct Row {
    std::string what;
    double bytes = 0;  // 0: a time in seconds
    double ours = 0, model = 0, defaults = 0, setup = 0;
    double one_thread = 0;  // 0: not run
    Usage ours_usage{}, one_thread_usage{};
};

}  // namespace

int main(int argc, char** argv) {
    // std::stoul and std::stoi throw on an argument that is not a number.
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    std::printf("load average at start: %s\n", load_average().c_str());
    TempDir home;
    ScopedEnv home_env("HOME", home.path().string());
    // Port 0 lets the server pick a free port, read back through port(). DEBUG1 is what puts the
    // cipher lines into the log that last_cipher reads.
    auto sshd = SshdServer::start({"127.0.0.1", 0, {"LogLevel DEBUG1"}, ""});
    if (!sshd) {
        std::cerr << sshd.error() << "\n";
        return 1;
    }
    std::unique_ptr<LocalUser> user;
    std::string login = "root";
    // As root, a throw-away local user is created under the temporary home and used for every
    // login. Otherwise the login name stays "root".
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
    const auto remote_dir = home.path() / "remote";
    const auto listing_dir = remote_dir / "listing";
    std::filesystem::create_directories(listing_dir);
    // Each temporary ofstream creates an empty file and closes it at once.
    for (int i = 0; i < LISTING_ENTRIES; ++i) {
        std::ofstream(listing_dir / ("entry-" + std::to_string(i)));
    }
    const auto tree = home.path() / "tree";
    for (int i = 0; i < TREE_FILES; ++i) {
        const auto dir = tree / ("d" + std::to_string(i % TREE_DIRS));
        std::filesystem::create_directories(dir);
        write_pattern((dir / ("f" + std::to_string(i))).string(), TREE_FILE_SIZE);
    }
    // The remote tree is handed to the login user so that uploads into it can be written.
    run_process({"chown", "-R", login, remote_dir.string()});

    const auto source = home.path() / "source.bin";
    write_random(source.string(), megabytes);
    // Converts MiB to bytes for MB/s: 1024 MiB is 1,073,741,824 bytes, so a 2 s run shows 537
    // MB/s.
    const double big_bytes = static_cast<double>(megabytes) * 1048576.0;

    ConnectParams params;
    params.host = "127.0.0.1";
    params.port = (*sshd)->port();
    params.username = login;
    params.credentials = Credentials{Credentials::KeyFile{key->private_path, ""}};

    std::vector<double> connects;
    std::optional<OpenedSession> opened;
    // Five timed connects. seconds_of exits on any failure, so `opened` always holds the last
    // session when the loop ends; that session serves every run of ours below.
    for (int i = 0; i < 5; ++i) {
        connects.push_back(seconds_of([&] {
            auto result = connect_task(params, remote_dir.string());
            if (result) {
                opened = std::move(*result);
            }
            return result.has_value();
        }));
    }
    // Read before any OpenSSH run, so the newest key exchange in the log is one of ours.
    const auto our_cipher = last_cipher(**sshd);
    const SessionPtr session = opened->session;
    const auto reference_known_hosts = home.path() / "kh-one-thread";
    std::ofstream(reference_known_hosts)
        << "[127.0.0.1]:" << (*sshd)->port() << " " << (*sshd)->host_key() << "\n";
    auto one_thread = OneThreadSftp::connect(
        {"127.0.0.1", (*sshd)->port(), login, key->private_path, reference_known_hosts.string()});
    if (!one_thread) {
        return 1;
    }

    // Builds a timed run of OpenSSH's sftp in batch mode. The batch file is named by option count
    // (batch-0 or batch-4) and rewritten before every run. Host key checking is off and uses its
    // own known_hosts file, so no prompt can stop a run.
    auto openssh = [&](const std::vector<std::string>& extra, const std::string& command) {
        return [&, extra, command] {
            const auto batch = home.path() / ("batch-" + std::to_string(extra.size()));
            std::ofstream(batch) << command << "\n";
            std::vector<std::string> argv = {
                "sftp", "-q",
                "-i",   key->private_path,
                "-P",   std::to_string((*sshd)->port()),
                "-o",   "UserKnownHostsFile=" + (home.path() / "kh").string(),
                "-o",   "StrictHostKeyChecking=no",
                "-b",   batch.string()};
            argv.insert(argv.end(), extra.begin(), extra.end());
            argv.push_back(login + "@127.0.0.1");
            return run_quietly(argv);
        };
    };
    // -R 1 keeps one request outstanding; -B sets the buffer size in bytes.
    const std::vector<std::string> one_request = {"-R", "1", "-B", "261120"};
    const auto setup_only = openssh({}, "pwd");
    // Gives each contender an untimed preparation that deletes the target, so every run creates
    // its files anew.
    auto clear = [](std::filesystem::path target) {
        return [target] { std::filesystem::remove_all(target); };
    };
    // Ours on the open session, OpenSSH's two ways, its set-up alone and, for big files, the
    // one-thread loop, taking turns.
    auto row = [&](Row r, const std::function<bool()>& ours, const std::string& command,
                   const std::filesystem::path& target,
                   const std::function<bool()>& reference = {}) {
        // The order fixes the indexes read below: t[0] ours, t[1] -R 1, t[2] defaults, t[3] set-up
        // alone, t[4] the loop. `setup_only` needs no preparation.
        std::vector<Contender> contenders = {{counted(ours, r.ours_usage), clear(target)},
                                             {openssh(one_request, command), clear(target)},
                                             {openssh({}, command), clear(target)},
                                             {setup_only}};
        if (reference) {
            contenders.push_back({counted(reference, r.one_thread_usage), clear(target)});
        }
        const auto t = alternate_medians(rounds, contenders);
        r.setup = t[3];
        r.ours = t[0];
        // Medians minus the set-up median: for example, a -R 1 median of 2.40 s with a `pwd`
        // median of 0.15 s gives 2.25 s.
        r.model = t[1] - r.setup;
        r.defaults = t[2] - r.setup;
        // Zero marks a row without the loop; both tables test for that value.
        r.one_thread = reference ? t[4] : 0;
        return r;
    };

    const auto remote_file = (remote_dir / "bench.bin").string();
    const auto download = home.path() / "download.bin";
    const auto remote_tree = (remote_dir / "tree").string();
    const auto local_tree = home.path() / "tree-back";
    const std::string size_text = std::to_string(megabytes) + " MiB";
    std::vector<Row> rows;
    rows.push_back(row(
        {"upload " + size_text, big_bytes},
        [&] {
            return run_job(session, {source.string(), remote_file, false}, TransferKind::Upload);
        },
        "put " + source.string() + " " + remote_file, remote_file,
        [&] { return one_thread->upload(source.string(), remote_file); }));
    // Reads the remote file that the upload row's last run left in place, so this row must stay
    // after the upload row.
    rows.push_back(row(
        {"download " + size_text, big_bytes},
        [&] {
            return run_job(session, {download.string(), remote_file, false},
                           TransferKind::Download);
        },
        "get " + remote_file + " " + download.string(), download,
        [&] { return one_thread->download(remote_file, download.string()); }));
    // Each upload run leaves the tree on the server for the download row.
    rows.push_back(row(
        {"upload 2000 x 4 KiB", double(TREE_FILES * TREE_FILE_SIZE)},
        [&] {
            return run_job(session, {tree.string(), remote_tree, true}, TransferKind::Upload);
        },
        "put -r " + tree.string() + " " + remote_tree, remote_tree));
    rows.push_back(row(
        {"download 2000 x 4 KiB", double(TREE_FILES * TREE_FILE_SIZE)},
        [&] {
            return run_job(session, {local_tree.string(), remote_tree, true},
                           TransferKind::Download);
        },
        "get -r " + remote_tree + " " + local_tree.string(), local_tree));
    // One more download of ours, checked byte for byte against the source.
    bool same = false;
    {
        // An untimed extra download whose result is ignored. A failed download or any differing
        // byte leaves `same` false, and the exit code follows it.
        run_job(session, {download.string(), remote_file, false}, TransferKind::Download);
        std::ifstream a(source, std::ios::binary), b(download, std::ios::binary);
        same = std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                          std::istreambuf_iterator<char>(b), std::istreambuf_iterator<char>());
    }
    // Our runs reuse the open session and the loop connected before the rows, so the newest key
    // exchange now comes from an OpenSSH batch.
    const auto their_cipher = last_cipher(**sshd);

    // A listing of 100,000 entries: ours as the pane gets it, OpenSSH's `ls -1` (which sorts).
    Row listing{"list 100,000 (ls -1)"};
    {
        // Indexes: t[0] ours, t[1] OpenSSH defaults, t[2] set-up alone. The figure goes into
        // `model` and is printed in the defaults column; `defaults` stays 0.
        const auto t =
            alternate_medians(rounds, {{[&] {
                                           return list_like_the_pane(*session, listing_dir.string(),
                                                                     LISTING_ENTRIES + 1);
                                       }},
                                       {openssh({}, "ls -1 " + listing_dir.string())},
                                       {setup_only}});
        listing.setup = t[2];
        listing.ours = t[0];
        listing.model = t[1] - listing.setup;
    }

    // The same listing on the session while a download on it streams: alternating with the
    // idle listing, so both see the same load.
    std::vector<double> idle, busy;
    // Counts rounds in which the download was still running when the busy listing ended. In the
    // other rounds the busy time is partly an idle one.
    int overlapped = 0;
    for (int i = 0; i < rounds; ++i) {
        idle.push_back(seconds_of([&] {
            return list_like_the_pane(*session, listing_dir.string(), LISTING_ENTRIES + 1);
        }));
        // Atomic because the transfer thread writes it while this thread reads it.
        std::atomic<bool> downloading = true;
        std::thread transfer([&] {
            run_job(session, {download.string(), remote_file, false}, TransferKind::Download);
            downloading = false;
        });
        // Gives the download 300 ms to get under way before the listing is timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        busy.push_back(seconds_of([&] {
            return list_like_the_pane(*session, listing_dir.string(), LISTING_ENTRIES + 1);
        }));
        overlapped += downloading ? 1 : 0;
        // Joined before the next round, so at most one download runs on the session at a time.
        transfer.join();
    }

    std::printf(
        "File: %s; median of %d rounds, contenders taking turns; cipher: ours %s, OpenSSH "
        "%s; download intact: %s\n",
        size_text.c_str(), rounds, our_cipher.c_str(), their_cipher.c_str(), same ? "yes" : "NO");
    std::printf(
        "Ours runs on an open session; OpenSSH's times have its set-up (a batch of `pwd` "
        "alone, same rounds) taken out.\n\n");
    std::printf(
        "| | Tidewell | sftp -R 1 -B 261120 | sftp (defaults) | OpenSSH set-up taken "
        "out | ours / -R 1 | ours / defaults | one-thread loop | ours / one thread | one "
        "thread / defaults |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows) {
        auto mbs = [&](double s) { return r.bytes / s / 1e6; };
        // Time ratios give speed ratios: ours 2 s against -R 1 at 3 s shows 1.50, i.e. ours
        // faster.
        std::printf("| %s, MB/s | %.0f | %.0f | %.0f | %.3f s | %.2f | %.2f |", r.what.c_str(),
                    mbs(r.ours), mbs(r.model), mbs(r.defaults), r.setup, r.model / r.ours,
                    r.defaults / r.ours);
        if (r.one_thread > 0) {
            // The last cell, defaults time over loop time, is the loop's speed over OpenSSH's
            // defaults.
            std::printf(" %.0f | %.2f | %.2f |\n", mbs(r.one_thread), r.one_thread / r.ours,
                        r.defaults / r.one_thread);
        } else {
            std::printf(" – | – | – |\n");
        }
    }
    // The listing has no -R 1 figure, so those cells are fixed dashes; its ratio is OpenSSH's time
    // over ours.
    std::printf("| %s, s | %.3f | – | %.3f | %.3f s | – | %.2f × faster | – | – | – |\n\n",
                listing.what.c_str(), listing.ours, listing.model, listing.setup,
                listing.model / listing.ours);
    std::printf(
        "Our process while it transfers (all its threads; the one-thread loop runs in it too), "
        "per GiB:\n\n| | ours: CPU s | ours: waits | one-thread loop: CPU s | one-thread loop: "
        "waits |\n|---|---|---|---|---|\n");
    // Only rows that ran the loop, the big files, appear in the usage table.
    for (const Row& r : rows) {
        if (r.one_thread == 0) {
            continue;
        }
        const double gib = r.bytes / 1073741824.0;
        // Sums are divided by runs and by GiB (2^30 bytes): 10 CPU s over 5 runs of 1 GiB shows
        // 2.00.
        auto per_gib = [&](const Usage& u, double value) { return value / u.runs / gib; };
        std::printf("| %s | %.2f | %.0f | %.2f | %.0f |\n", r.what.c_str(),
                    per_gib(r.ours_usage, r.ours_usage.cpu_seconds),
                    per_gib(r.ours_usage, double(r.ours_usage.waits)),
                    per_gib(r.one_thread_usage, r.one_thread_usage.cpu_seconds),
                    per_gib(r.one_thread_usage, double(r.one_thread_usage.waits)));
    }
    std::printf("\n");
    std::printf(
        "Listing during a download on the same session: median %.3f s against %.3f s idle "
        "(%.2f×); the download still ran at the end of %d of %d listings\n",
        median(busy), median(idle), median(busy) / median(idle), overlapped, rounds);
    // After sorting five values, index 2 is the median and index 0 the minimum.
    std::sort(connects.begin(), connects.end());
    std::printf("Connect (TCP to first listing), median of 5: %.0f ms (min %.0f ms)\n",
                connects[2] * 1000, connects[0] * 1000);
    std::printf("load average at end: %s\n", load_average().c_str());
    // The exit status reflects only the byte-for-byte check.
    return same ? 0 : 1;
}
