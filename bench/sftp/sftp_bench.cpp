// Throughput of the transfer engine and the remote listing against OpenSSH's own sftp client,
// both talking to /usr/lib/openssh/sftp-server on this machine (no SSH, no network), so the
// figures compare the SFTP clients alone. Every timed run of every contender includes its
// set-up: a fresh sftp-server, the SFTP start, the work and the end of the session.
//
//   sftp_bench [MiB] [rounds] [rows...]      (defaults 1024, 5 and every row; run through
//                                             bench/sftp/run.sh)
//
// Rows: setup, upload, download, tree-up, tree-down, list (a profile of one row needs no other).
//
// Big files also run through a minimal one-thread loop on pipes to a fresh sftp-server, with the
// same set-up (bench/support/one_thread_sftp.hpp): what our transfer model can reach here with
// nothing around each request.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_rounds.hpp"
#include "bench/support/one_thread_sftp.hpp"
#include "core/session/remote_ops.hpp"
#include "core/session/transfer_files.hpp"
#include "core/sftp/process_stream.hpp"
#include "core/sftp/sftp_client.hpp"
#include "ui/helpers/listing.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tidewell;
using namespace tidewell::bench;

constexpr const char* SFTP_SERVER = "/usr/lib/openssh/sftp-server";
constexpr int TREE_FILES = 2000;
constexpr int TREE_DIRS = 10;
constexpr std::size_t TREE_FILE_SIZE = 4096;
constexpr int LISTING_ENTRIES = 100000;

// OpenSSH's sftp running one batch against a sftp-server of its own.
bool openssh_sftp(const fs::path& work, const std::vector<std::string>& options,
                  const std::string& command) {
    const fs::path batch = work / "batch";
    std::ofstream(batch) << command << "\n";
    std::vector<std::string> argv = {"/usr/bin/sftp", "-q", "-b",
                                     batch.string(),  "-D", SFTP_SERVER};
    argv.insert(argv.begin() + 1, options.begin(), options.end());
    return run_quietly(argv);
}

// One sftp batch command; appended piece by piece (GCC 12 misreports chained + at -O3).
std::string batch_line(const std::string& verb, const std::string& a, const std::string& b) {
    std::string line = verb;
    for (const std::string* arg : {&a, &b}) {
        if (!arg->empty()) {
            line.append(" ").append(*arg);
        }
    }
    return line;
}

// A session of our own on a fresh sftp-server, as OpenSSH's sftp gets one per run.
SessionPtr open_session() {
    auto stream = spawn_process_stream(SFTP_SERVER, {});
    if (!stream) {
        std::fprintf(stderr, "sftp-server: %s\n", stream.error().c_str());
        std::exit(1);
    }
    auto client = start_sftp(std::move(*stream));
    if (!client) {
        std::fprintf(stderr, "start: %s\n", client.error().c_str());
        std::exit(1);
    }
    return std::make_shared<const RemoteSession>(RemoteSession{std::move(*client), nullptr});
}

// Runs `work` on a fresh session and ends the session (the server exits) before returning.
template <typename Work>
bool with_session(Work work) {
    SessionPtr session = open_session();
    const bool ok = work(*session);
    session->sftp->close();
    return ok;
}

std::string numbered(const char* prefix, int n) {
    char name[32];
    std::snprintf(name, sizeof(name), "%s%d", prefix, n);
    return name;
}

void make_tree(const fs::path& root) {
    for (int i = 0; i < TREE_FILES; ++i) {
        const fs::path dir = root / numbered("d", i % TREE_DIRS);
        fs::create_directories(dir);
        write_pattern((dir / numbered("f", i)).string(), TREE_FILE_SIZE);
    }
}

struct Row {
    std::string what;
    double bytes = 0;  // 0: reported in seconds only
    double ours = 0, model = 0, openssh_default = 0;
    double one_thread = 0;  // 0: not run
};

void print(const Row& r) {
    if (r.bytes > 0) {
        auto mbs = [&](double s) { return r.bytes / s / 1e6; };
        std::printf("%-26s %9.1f %9.1f %9.1f   %6.2f   %6.2f", r.what.c_str(), mbs(r.ours),
                    mbs(r.model), mbs(r.openssh_default), r.model / r.ours,
                    r.openssh_default / r.ours);  // throughput ratios: ours / theirs
        if (r.one_thread > 0) {
            std::printf(" %9.1f   %6.2f   %6.2f\n", mbs(r.one_thread), r.one_thread / r.ours,
                        r.model / r.one_thread);
        } else {
            std::printf("\n");
        }
    } else if (r.openssh_default > 0) {
        std::printf("%-26s %8.4fs %8.4fs %8.4fs   %6.2f   %6.2f\n", r.what.c_str(), r.ours, r.model,
                    r.openssh_default, r.model / r.ours, r.openssh_default / r.ours);
    } else {
        std::printf("%-26s %8.3fs %8.3fs %9s   %6.2f   %6s\n", r.what.c_str(), r.ours, r.model, "-",
                    r.model / r.ours, "-");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 5;
    const std::size_t big_file = megabytes << 20;
    const std::vector<std::string> chosen(argv + std::min(argc, 3), argv + argc);
    auto wanted = [&](const std::string& row) {
        return chosen.empty() || std::ranges::find(chosen, row) != chosen.end();
    };
    std::printf("load average at start: %s\n", load_average().c_str());

    std::string pattern = (fs::temp_directory_path() / "tidewell-bench-XXXXXX").string();
    const fs::path work = mkdtemp(pattern.data());
    const fs::path src = work / "src", dst = work / "dst", back = work / "back";
    fs::create_directories(src);
    fs::create_directories(dst);
    fs::create_directories(back);
    if (wanted("upload") || wanted("download")) {
        write_pattern((src / "big").string(), big_file);
    }
    if (wanted("tree-up") || wanted("tree-down")) {
        make_tree(src / "tree");
    }
    if (wanted("list")) {
        fs::create_directories(src / "listing");
        for (int i = 0; i < LISTING_ENTRIES; ++i) {
            std::ofstream(src / "listing" / numbered("entry-", i));
        }
    }

    const std::vector<std::string> model = {"-R", "1", "-B", "261120"};
    const std::vector<std::string> defaults = {};
    auto nothing = [](const ProgressUpdate&) {};
    // The target of each run goes first, so every contender creates its files anew.
    auto clear = [](fs::path target) { return [target] { fs::remove_all(target); }; };
    // The three contenders of a transfer row: ours, OpenSSH's one-request model, its defaults.
    // With `loop`, a fourth: the one-thread loop on a fresh sftp-server of its own.
    auto trio = [&](const std::function<bool(const RemoteSession&)>& ours,
                    const std::string& command, const fs::path& target,
                    const std::function<bool(OneThreadSftp&)>& loop = {}) {
        std::vector<Contender> contenders = {
            {[&] { return with_session(ours); }, clear(target)},
            {[&, command] { return openssh_sftp(work, model, command); }, clear(target)},
            {[&, command] { return openssh_sftp(work, defaults, command); }, clear(target)}};
        if (loop) {
            contenders.push_back({[&] {
                                      auto session = OneThreadSftp::spawn(SFTP_SERVER);
                                      return session && loop(*session);
                                  },
                                  clear(target)});
        }
        return alternate_medians(rounds, contenders);
    };
    std::vector<Row> rows;

    if (wanted("setup")) {
        // Set-up alone: a session started and ended with one request, which every row pays.
        Row r{"set-up (one REALPATH)"};
        const auto t =
            alternate_medians(rounds * 4, {{[&] {
                                               return with_session([](const RemoteSession& s) {
                                                   return s.sftp->realpath(".").has_value();
                                               });
                                           }},
                                           {[&] { return openssh_sftp(work, model, "pwd"); }},
                                           {[&] { return openssh_sftp(work, defaults, "pwd"); }}});
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        rows.push_back(r);
    }
    const std::string size_text = std::to_string(megabytes) + " MiB";
    if (wanted("upload")) {
        Row r{"upload " + size_text + " file", double(big_file)};
        const std::string from = (src / "big").string(), to = (dst / "big").string();
        const auto t = trio(
            [&](const RemoteSession& s) { return upload_file(s, from, to, nothing).has_value(); },
            batch_line("put", from, to), to,
            [&](OneThreadSftp& loop) { return loop.upload(from, to); });
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        r.one_thread = t[3];
        rows.push_back(r);
    }
    if (wanted("download")) {
        Row r{"download " + size_text + " file", double(big_file)};
        const std::string from = (src / "big").string(), to = (back / "big").string();
        const auto t = trio(
            [&](const RemoteSession& s) { return download_file(s, from, to, nothing).has_value(); },
            batch_line("get", from, to), to,
            [&](OneThreadSftp& loop) { return loop.download(from, to); });
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        r.one_thread = t[3];
        rows.push_back(r);
        fs::remove(to);
    }
    const double tree_bytes = double(TREE_FILES) * TREE_FILE_SIZE;
    if (wanted("tree-up")) {
        Row r{"upload 2000 x 4 KiB", tree_bytes};
        const std::string from = (src / "tree").string(), to = (dst / "tree").string();
        const auto t = trio(
            [&](const RemoteSession& s) { return upload_dir(s, from, to, nothing).has_value(); },
            batch_line("put -r", from, to), to);
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        rows.push_back(r);
    }
    if (wanted("tree-down")) {
        Row r{"download 2000 x 4 KiB", tree_bytes};
        const std::string from = (src / "tree").string(), to = (back / "tree").string();
        const auto t = trio(
            [&](const RemoteSession& s) { return download_dir(s, from, to, nothing).has_value(); },
            batch_line("get -r", from, to), to);
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        rows.push_back(r);
    }
    if (wanted("list")) {
        Row r{"list 100,000 (b: ls -1)"};
        const std::string dir = (src / "listing").string();
        std::size_t rows_seen = 0;
        const auto t = alternate_medians(
            rounds, {{[&] {
                         return with_session([&](const RemoteSession& s) {
                             auto listing = list_dir(s, dir);
                             if (!listing) {
                                 return false;
                             }
                             auto entries = entries_from_remote(*listing, false);
                             sort_entries(entries, SortColumn::Name, true);
                             rows_seen = entries.size();
                             return true;
                         });
                     }},
                     {[&] { return openssh_sftp(work, defaults, batch_line("ls -1", dir, "")); }}});
        r.ours = t[0];
        r.model = t[1];
        rows.push_back(r);
        if (rows_seen != LISTING_ENTRIES + 1) {
            std::fprintf(stderr, "listing returned %zu rows\n", rows_seen);
            return 1;
        }
    }

    std::printf(
        "median of %d rounds, contenders taking turns; every run includes its set-up (a fresh "
        "sftp-server and SFTP start);\nMB/s with MB = 10^6 bytes; a/b, a/c and a/d: our speed / "
        "the other's (above 1: ours faster); d/b: the one-thread loop's speed / -R 1's\n",
        rounds);
    std::printf("%-26s %9s %9s %9s   %6s   %6s %9s   %6s   %6s\n", "", "(a) ours", "(b) -R1",
                "(c) dflt", "a/b", "a/c", "(d) loop", "a/d", "d/b");
    for (const auto& r : rows) {
        print(r);
    }
    std::printf("load average at end: %s\n", load_average().c_str());
    fs::remove_all(work);
    return 0;
}
