// Throughput of the transfer engine and the remote listing against OpenSSH's own sftp client,
// both talking to /usr/lib/openssh/sftp-server on this machine (no SSH, no network), so the
// figures compare the SFTP clients alone. Run through bench/sftp/run.sh.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/session/remote_ops.hpp"
#include "core/session/transfer_files.hpp"
#include "core/sftp/process_stream.hpp"
#include "core/sftp/sftp_client.hpp"
#include "ui/helpers/listing.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tidewell;

constexpr const char* SFTP_SERVER = "/usr/lib/openssh/sftp-server";
constexpr std::size_t BIG_FILE = 256u << 20;
constexpr int TREE_FILES = 2000;
constexpr int TREE_DIRS = 10;
constexpr std::size_t TREE_FILE_SIZE = 4096;
constexpr int LISTING_ENTRIES = 100000;
constexpr int RUNS = 5;

double seconds_of(const std::function<bool()>& body) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) {
        std::fprintf(stderr, "a timed step failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median timing of each contender over RUNS rounds. The contenders take turns within a
// round, so a change in the machine's load touches all of them alike; `prepare` runs untimed
// before every timing.
std::vector<double> median_seconds(const std::function<void()>& prepare,
                                   const std::vector<std::function<bool()>>& contenders) {
    std::vector<std::vector<double>> times(contenders.size());
    for (int run = 0; run < RUNS; ++run) {
        for (std::size_t i = 0; i < contenders.size(); ++i) {
            prepare();
            times[i].push_back(seconds_of(contenders[i]));
        }
    }
    std::vector<double> medians;
    for (auto& t : times) {
        std::ranges::sort(t);
        medians.push_back(t[RUNS / 2]);
    }
    return medians;
}

bool run_quietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// OpenSSH's sftp running one batch command against sftp-server.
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

void write_pattern(const fs::path& path, std::size_t size) {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    std::ofstream out(path, std::ios::binary);
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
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
        write_pattern(dir / numbered("f", i), TREE_FILE_SIZE);
    }
}

struct Row {
    std::string what;
    double bytes = 0;  // 0: a listing, reported in seconds only
    double ours = 0, model = 0, openssh_default = 0;
};

void print(const Row& r) {
    if (r.bytes > 0) {
        auto mbs = [&](double s) { return r.bytes / s / 1e6; };
        std::printf("%-24s %9.1f %9.1f %9.1f   %6.2f   %6.2f\n", r.what.c_str(), mbs(r.ours),
                    mbs(r.model), mbs(r.openssh_default), r.model / r.ours,
                    r.openssh_default / r.ours);  // throughput ratios: ours / theirs
    } else {
        std::printf("%-24s %8.3fs %8.3fs %9s   %6.2f   %6s\n", r.what.c_str(), r.ours, r.model, "-",
                    r.model / r.ours, "-");
    }
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "tidewell-bench-XXXXXX").string();
    const fs::path work = mkdtemp(pattern.data());
    const fs::path src = work / "src", dst = work / "dst", back = work / "back";
    fs::create_directories(src);
    write_pattern(src / "big", BIG_FILE);
    make_tree(src / "tree");
    fs::create_directories(src / "listing");
    for (int i = 0; i < LISTING_ENTRIES; ++i) {
        std::ofstream(src / "listing" / numbered("entry-", i));
    }

    const SessionPtr session = open_session();
    const std::vector<std::string> model = {"-R", "1", "-B", "261120"};
    const std::vector<std::string> defaults = {};
    auto reset = [&] {
        fs::remove_all(dst);
        fs::remove_all(back);
        fs::create_directories(dst);
        fs::create_directories(back);
    };
    auto staged = [&](const fs::path& source, const fs::path& target) {
        return [&, source, target] {
            reset();
            fs::copy(source, target, fs::copy_options::recursive);
        };
    };
    auto nothing = [](const ProgressUpdate&) {};
    std::vector<Row> rows;

    {
        Row r{"upload 256 MiB file", double(BIG_FILE)};
        const std::string from = (src / "big").string(), to = (dst / "big").string();
        const auto t = median_seconds(
            reset, {[&] { return upload_file(*session, from, to, nothing).has_value(); },
                    [&] { return openssh_sftp(work, model, batch_line("put", from, to)); },
                    [&] { return openssh_sftp(work, defaults, batch_line("put", from, to)); }});
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        rows.push_back(r);
    }
    {
        Row r{"download 256 MiB file", double(BIG_FILE)};
        const std::string from = (dst / "big").string(), to = (back / "big").string();
        auto prep = staged(src / "big", dst / "big");
        const auto t = median_seconds(
            prep, {[&] { return download_file(*session, from, to, nothing).has_value(); },
                   [&] { return openssh_sftp(work, model, batch_line("get", from, to)); },
                   [&] { return openssh_sftp(work, defaults, batch_line("get", from, to)); }});
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        rows.push_back(r);
    }
    const double tree_bytes = double(TREE_FILES) * TREE_FILE_SIZE;
    {
        Row r{"upload 2000 x 4 KiB", tree_bytes};
        const std::string from = (src / "tree").string(), to = (dst / "tree").string();
        const auto t = median_seconds(
            reset, {[&] { return upload_dir(*session, from, to, nothing).has_value(); },
                    [&] { return openssh_sftp(work, model, batch_line("put -r", from, to)); },
                    [&] { return openssh_sftp(work, defaults, batch_line("put -r", from, to)); }});
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        rows.push_back(r);
    }
    {
        Row r{"download 2000 x 4 KiB", tree_bytes};
        const std::string from = (dst / "tree").string(), to = (back / "tree").string();
        auto prep = staged(src / "tree", dst / "tree");
        const auto t = median_seconds(
            prep, {[&] { return download_dir(*session, from, to, nothing).has_value(); },
                   [&] { return openssh_sftp(work, model, batch_line("get -r", from, to)); },
                   [&] { return openssh_sftp(work, defaults, batch_line("get -r", from, to)); }});
        r.ours = t[0];
        r.model = t[1];
        r.openssh_default = t[2];
        rows.push_back(r);
    }
    {
        Row r{"list 100,000 entries"};
        const std::string dir = (src / "listing").string();
        std::size_t rows_seen = 0;
        const auto t = median_seconds(
            [] {}, {[&] {
                        auto listing = list_dir(*session, dir);
                        if (!listing) {
                            return false;
                        }
                        auto entries = entries_from_remote(*listing, false);
                        sort_entries(entries, SortColumn::Name, true);
                        rows_seen = entries.size();
                        return true;
                    },
                    [&] { return openssh_sftp(work, defaults, batch_line("ls -1", dir, "")); }});
        r.ours = t[0];
        r.model = t[1];
        rows.push_back(r);
        if (rows_seen != LISTING_ENTRIES + 1) {
            std::fprintf(stderr, "listing returned %zu rows\n", rows_seen);
            return 1;
        }
    }

    std::printf(
        "median of %d runs; MB/s with MB = 10^6 bytes; a/b and a/c: our speed / OpenSSH's "
        "(above 1: ours faster)\n",
        RUNS);
    std::printf("%-24s %9s %9s %9s   %6s   %6s\n", "", "(a) ours", "(b) -R1", "(c) dflt", "a/b",
                "a/c");
    for (const auto& r : rows) {
        print(r);
    }
    fs::remove_all(work);
    return 0;
}
