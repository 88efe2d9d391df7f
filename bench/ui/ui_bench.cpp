// The window with a 100,000-entry remote pane: time to build and render it, the cost of each
// frame while transfer progress arrives at 1,000 messages per second, and peak memory.
//
//   build/bench/ui/ui_bench [entries] [seconds]      (defaults 100000 and 3)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise, with its own empty
// configuration folder, so nothing of the user's is read or written.

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_rounds.hpp"
#include "ui/app/loop/main_loop.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/window/app_window.hpp"

namespace {

using namespace tidewell;
using Clock = std::chrono::steady_clock;
using bench::load_average;

double ms(std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void print_spread(const char* what, std::vector<double> values) {
    if (values.empty()) {
        std::printf("%-34s no samples\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[static_cast<std::size_t>(q * (values.size() - 1))]; };
    std::printf("%-34s median %6.2f ms  p95 %6.2f ms  max %6.2f ms  (%zu frames)\n", what, at(0.5),
                at(0.95), values.back(), values.size());
}

App connected_app(std::size_t entries, const std::filesystem::path& config) {
    Tab tab;
    tab.title = "bench@127.0.0.1";
    tab.connection_state = ConnectionState::Connected;
    tab.status = "Connected to 127.0.0.1";
    tab.connected_at = Clock::now();
    tab.active_pane = PaneSide::Remote;
    tab.local_path = "/home/bench";
    tab.local_entries = {
        FileEntry{.name = "..", .modified = "", .permissions = "", .size = 0, .is_dir = true}};
    tab.remote_path = "/srv/data";
    tab.remote_entries.reserve(entries + 1);
    tab.remote_entries.push_back(
        FileEntry{.name = "..", .modified = "", .permissions = "", .size = 0, .is_dir = true});
    for (std::size_t i = 0; i < entries; ++i) {
        tab.remote_entries.push_back(FileEntry{
            .name = "file_" + std::to_string(i) + ".dat",
            .modified = "2024-05-01 12:34",
            .permissions = "rw-r--r--",
            .size = 1024 * (i % 5000),
            .is_dir = i < 100,
        });
    }
    tab.transferring = true;
    tab.transfer_total_bytes = 1'000'000'000;
    tab.transfer_started = Clock::now();
    tab.transfer_text = "Downloading 1 item(s)...";
    App app;
    app.config_dir = config.string();
    app.tabs.push_back(std::move(tab));
    app.next_tab_id = 1;
    app.install_mode = InstallMode::Portable;
    return app;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::stoul(argv[1]) : 100'000;
    const int seconds = argc > 2 ? std::stoi(argv[2]) : 3;
    const auto config = std::filesystem::temp_directory_path() / "tidewell-ui-bench";
    std::filesystem::create_directories(config);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QApplication qt(argc, argv);
    ui::use_toolkit_style();
    const long rss_start = peak_rss_kib();

    App app = connected_app(entries, config);
    std::vector<double> view_ms;
    // Frames seen while the stream runs: at the start of each view the window still reports
    // the frame before it, so the view itself records that one (a timer polling the frame
    // count would keep the main thread busy and spoil its CPU figure).
    const window::AppWindow* shown = nullptr;
    bool streaming = false;
    std::size_t seen_frames = 0;
    std::vector<double> stream_frame_ms;
    window::Program program{
        .update =
            [](App& state, Message message) {
                return handle_message(state, std::move(message), Now::current());
            },
        .view =
            [&](const App& state) {
                if (streaming && shown->frames() != seen_frames) {
                    seen_frames = shown->frames();
                    stream_frame_ms.push_back(ms(shown->last_frame_time()));
                }
                const auto start = Clock::now();
                Element tree = main_view(state, Clock::now());
                view_ms.push_back(ms(Clock::now() - start));
                return tree;
            },
    };

    const auto open_start = Clock::now();
    window::AppWindow window(std::move(app), std::move(program));
    shown = &window;
    window.show();
    // The platform reports the window exposed through an event; before that a repaint paints
    // nothing.
    QApplication::processEvents();
    if (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
        std::fprintf(stderr, "the window is not exposed, so nothing would be painted\n");
        return 1;
    }
    window.repaint();
    const double open_ms = ms(Clock::now() - open_start);
    const long rss_open = peak_rss_kib();

    // Frames forced one after another: view and patch, then a paint of the whole window.
    std::vector<double> frame_ms;
    std::vector<double> paint_ms;
    const long faults_before = minor_faults();
    view_ms.clear();
    for (std::uint64_t i = 0; i < 100; ++i) {
        window.poster()(app::msg::TransferProgress{0, i * 1'000'000, 1'000'000'000});
        window.flush();
        frame_ms.push_back(ms(window.last_frame_time()));
        // The window's own paint into its backing store, as a frame on screen gets it; a
        // grab() would paint a second time into a pixmap of its own.
        const auto start = Clock::now();
        window.repaint();
        paint_ms.push_back(ms(Clock::now() - start));
    }
    const std::vector<double> forced_view_ms = view_ms;
    const long forced_faults = minor_faults() - faults_before;

    // Progress at 1,000 messages per second through the real event loop.
    view_ms.clear();
    seen_frames = window.frames();
    streaming = true;
    std::atomic<bool> stop = false;
    std::size_t sent = 0;
    std::thread producer([&, post = window.poster()] {
        auto next = Clock::now();
        while (!stop) {
            post(app::msg::TransferProgress{0, sent * 100'000, 1'000'000'000});
            ++sent;
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    });
    const std::size_t frames_before = window.frames();
    const auto stream_start = Clock::now();
    // The calling thread is the window's, which handles the messages and draws.
    const double cpu_start = bench::thread_cpu_seconds();
    QTimer::singleShot(seconds * 1000, [&] { QApplication::quit(); });
    QApplication::exec();
    stop = true;
    producer.join();
    const double stream_s = std::chrono::duration<double>(Clock::now() - stream_start).count();
    const double stream_cpu = bench::thread_cpu_seconds() - cpu_start;
    const std::size_t stream_frames = window.frames() - frames_before;

    std::printf("load average                       %s\n", load_average().c_str());
    std::printf("remote pane entries                %zu\n", entries);
    std::printf("open (first view, patch, paint)    %.1f ms\n", open_ms);
    print_spread("forced frame: view + patch", frame_ms);
    print_spread("forced frame: view alone", forced_view_ms);
    print_spread("forced frame: paint", paint_ms);
    std::printf("forced frames: %ld page faults per frame\n", forced_faults / 100);
    std::printf("stream: %zu messages in %.1f s -> %zu frames (%.1f per second)\n", sent, stream_s,
                stream_frames, stream_frames / stream_s);
    std::printf("stream: main thread CPU %.1f %% of one core\n", 100 * stream_cpu / stream_s);
    print_spread("stream frame: view + patch", stream_frame_ms);
    std::printf("peak RSS: %.1f MiB at start, %.1f MiB with the pane open, %.1f MiB at the end\n",
                rss_start / 1024.0, rss_open / 1024.0, peak_rss_kib() / 1024.0);
    return 0;
}
