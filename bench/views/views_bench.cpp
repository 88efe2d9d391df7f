// Describing the window with a 100,000-entry remote listing: the whole main view, one pane
// with and without a filter, and the cells of one screenful of rows.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ui/app/views/file_pane_view.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/helpers/format.hpp"

namespace tidewell {
namespace {

// Number of rows fetched per iteration in BM_ScreenOfRows.
constexpr std::size_t SCREEN_ROWS = 40;

// A connected tab with a ".." row followed by `entries` files, each with its own name, mtime and
// size, and remote_selection set to 5, 6 and 7.
Tab large_tab(std::size_t entries) {
    Tab tab;
    tab.connection_state = ConnectionState::Connected;
    tab.session = std::make_shared<const RemoteSession>();
    tab.remote_path = "/srv/data";
    tab.remote_entries.reserve(entries + 1);
    FileEntry parent;
    parent.name = "..";
    parent.is_dir = true;
    tab.remote_entries.push_back(parent);
    for (std::size_t i = 0; i < entries; ++i) {
        FileEntry entry;
        entry.name = "measurement-" + std::to_string(i) + ".csv";
        // Each entry is one second later than the one before it.
        entry.modified = format_mtime(1700000000 + i);
        entry.permissions = "rw-r--r--";
        entry.size = 1000 + i;
        tab.remote_entries.push_back(std::move(entry));
    }
    tab.remote_selection = {5, 6, 7};
    return tab;
}

void BM_MainView(benchmark::State& state) {
    App app;
    app.tabs.push_back(large_tab(static_cast<std::size_t>(state.range(0))));
    const Instant now = std::chrono::steady_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(main_view(app, now));
    }
}
// Runs with 10 and with 100000 entries to show how building the main view scales with listing
// size.
BENCHMARK(BM_MainView)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RemotePane(benchmark::State& state) {
    Tab tab = large_tab(100000);
    // Argument 1 filters by "99", and argument 0 leaves the filter empty.
    tab.remote_filter = state.range(0) ? "99" : "";
    for (auto _ : state) {
        benchmark::DoNotOptimize(file_pane_view(file_pane_input(tab, PaneSide::Remote)));
    }
}
BENCHMARK(BM_RemotePane)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScreenOfRows(benchmark::State& state) {
    const Tab tab = large_tab(100000);
    const Element pane = file_pane_view(file_pane_input(tab, PaneSide::Remote));
    const FileList* list = nullptr;
    // The pane is a Container whose content is a Column with the FileList as its last child;
    // get_if returns null if that child is not a FileList.
    const auto& column = pane.as<Container>().content->as<Column>();
    list = column.children.back().get_if<FileList>();
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < SCREEN_ROWS; ++i) {
            // Row indices wrap modulo row_count, and `first` moves 977 further each iteration, so
            // successive screens fall at different places in the list.
            benchmark::DoNotOptimize(list->row((first + i) % list->row_count));
        }
        first += 977;
    }
}
BENCHMARK(BM_ScreenOfRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tidewell

BENCHMARK_MAIN();
