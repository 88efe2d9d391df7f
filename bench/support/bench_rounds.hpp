#pragma once

// What every benchmark here measures the same way: contenders that take turns within each
// round (so a change in the machine's load touches all of them alike), the median of the
// rounds, child programs run to completion, and the load average printed beside the figures.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace tidewell::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs a timed step; a failed step ends the benchmark, since its time would mean nothing.
inline double seconds_of(const std::function<bool()>& body) {
    const auto start = Clock::now();
    if (!body()) {
        std::fprintf(stderr, "a timed step failed\n");
        std::exit(1);
    }
    return seconds_since(start);
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Contender {
    std::function<bool()> run;
    std::function<void()> prepare = [] {};  // untimed, before every run
};

// Every contender's time in every round. Round r starts with contender r mod n, so no one
// always runs first (after the page cache was stirred by another's preparation).
inline std::vector<std::vector<double>> alternate(int rounds,
                                                  const std::vector<Contender>& contenders) {
    const std::size_t n = contenders.size();
    std::vector<std::vector<double>> times(n);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < n; ++k) {
            const Contender& c = contenders[(static_cast<std::size_t>(round) + k) % n];
            c.prepare();
            times[(static_cast<std::size_t>(round) + k) % n].push_back(seconds_of(c.run));
        }
    }
    return times;
}

inline std::vector<double> alternate_medians(int rounds, const std::vector<Contender>& contenders) {
    std::vector<double> medians;
    for (const auto& t : alternate(rounds, contenders)) {
        medians.push_back(median(t));
    }
    return medians;
}

// The 1-, 5- and 15-minute load averages, as /proc/loadavg gives them.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Runs a program to completion with its output dropped; true when it exits with 0.
inline bool run_quietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes `size` bytes of a fixed pattern that does not compress to nothing.
inline void write_pattern(const std::string& path, std::size_t size) {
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

// Writes `megabytes` MiB of seeded random bytes: a file no link or disk can compress.
inline void write_random(const std::string& path, std::size_t megabytes) {
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block((1 << 20) / 8);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < megabytes; ++i) {
        std::generate(block.begin(), block.end(), random);
        out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
}

// CPU time of the calling thread.
inline double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU time of this process, all its threads.
inline double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto s = [](timeval t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

}  // namespace tidewell::bench
