// Transfers of the selection, dropped and picked files, the queue of files dropped during a
// transfer, and the transfer's progress and result.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/local_name.hpp"
#include "ui/app/update/local_files.hpp"
#include "ui/app/update/update_context.hpp"
#include "ui/helpers/format.hpp"

namespace tidewell::app {
namespace {

// Counts whole wall-clock seconds since the epoch; a clock before the epoch is clamped to 0 before
// formatting.
std::string log_time(const Now& now) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.wall.time_since_epoch()).count();
    return helpers::format_mtime(seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0);
}

// Gives the status line shown while a transfer runs; Download with a count of 3 gives "Downloading
// 3 item(s)...". DroppedUpload, and any value outside the listed kinds, falls out of the switch to
// the dropped-items text.
std::string transfer_text(session::TransferKind kind, std::size_t count) {
    switch (kind) {
        case session::TransferKind::Download:
            return "Downloading " + std::to_string(count) + " item(s)...";
        case session::TransferKind::Upload:
            return "Uploading " + std::to_string(count) + " item(s)...";
        case session::TransferKind::MoveToLocal:
        case session::TransferKind::MoveToRemote:
            return "Moving " + std::to_string(count) + " item(s)...";
        case session::TransferKind::DroppedUpload:
            break;
    }
    return "Uploading " + std::to_string(count) + " dropped item(s)...";
}

void start_transfer(UpdateContext& ctx, Tab& tab, std::vector<session::TransferItem> items,
                    session::TransferKind kind) {
    // An empty list starts nothing and leaves the tab's transfer state as it was, so a selection
    // holding only ".." or only skipped names does nothing.
    if (items.empty()) {
        return;
    }
    const std::size_t count = items.size();
    // Progress, byte counts and the start time are reset before the task starts, so bars from an
    // earlier transfer do not show through.
    tab.transferring = true;
    tab.transfer_progress = 0.0f;
    tab.transfer_started = ctx.now.steady;
    tab.transfer_done_bytes = 0;
    tab.transfer_total_bytes = 0;
    tab.transfer_text = transfer_text(kind, count);
    ctx.start(task::Transfer{tab.tab_id, tab.session, std::move(items), kind, count});
}

// Download, upload and both moves: the selected rows of the source pane.
void transfer_selection(UpdateContext& ctx, Tab& tab, session::TransferKind kind) {
    if (!tab.session) {
        return;
    }
    // Download and MoveToLocal read the remote pane's selection; Upload and MoveToRemote read the
    // local pane's. In both directions each item's local and remote paths are the entry's name
    // under the tab's current local and remote folders.
    const bool from_remote =
        kind == session::TransferKind::Download || kind == session::TransferKind::MoveToLocal;
    const PaneRef source = pane_of(tab, from_remote ? PaneSide::Remote : PaneSide::Local);
    std::vector<session::TransferItem> items;
    for (const std::size_t row : selected_rows(source)) {
        const helpers::FileEntry& entry = source.entries[row];
        // A server-supplied name must not reach outside the local target directory.
        if (from_remote && !platform::is_safe_local_name(entry.name)) {
            // A refused name is only skipped; the remaining selected entries still transfer.
            continue;
        }
        items.push_back({child_path(tab.local_path, entry.name),
                         child_path(tab.remote_path, entry.name), entry.is_dir});
    }
    start_transfer(ctx, tab, std::move(items), kind);
}

// The last component of a dropped path; none for a root.
std::optional<std::string> dropped_name(std::string path) {
    // Trailing slashes and backslashes are dropped, but a lone "/" is kept; "/home/u/docs/" gives
    // "docs", while "/" has an empty file name and gives none.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    std::string name = std::filesystem::path(path).filename().string();
    if (name.empty() || name == "." || name == "..") {
        return std::nullopt;
    }
    return name;
}

void files_dropped(UpdateContext& ctx, Tab& tab, std::vector<std::string> paths) {
    tab.drag_hover = false;
    // While a transfer runs, drops are queued and the status shows the queue's total; drops of 2
    // and then 3 paths show "5 file(s) queued, waiting for current transfer...".
    if (tab.transferring) {
        tab.pending_uploads.insert(tab.pending_uploads.end(), paths.begin(), paths.end());
        tab.status = std::to_string(tab.pending_uploads.size()) +
                     " file(s) queued, waiting for current transfer...";
        return;
    }
    // When the tab is not connected, the new paths are discarded and any queued ones stay queued.
    if (tab.connection_state != ConnectionState::Connected || !tab.session) {
        tab.status = "Connect to a server before dropping files";
        return;
    }
    // Queued paths come first and the new drop follows; the queue is cleared after the move so it
    // is left empty rather than in an unspecified state.
    std::vector<std::string> all = std::move(tab.pending_uploads);
    tab.pending_uploads.clear();
    all.insert(all.end(), paths.begin(), paths.end());
    std::vector<session::TransferItem> items;
    for (const std::string& path : all) {
        const auto name = dropped_name(path);
        if (!name) {
            continue;
        }
        std::error_code ec;
        // The error_code form does not throw: a path that cannot be examined counts as a file.
        const bool is_dir = std::filesystem::is_directory(path, ec);
        items.push_back({path, child_path(tab.remote_path, *name), is_dir});
    }
    start_transfer(ctx, tab, std::move(items), session::TransferKind::DroppedUpload);
}

void transfer_finished(UpdateContext& ctx, Tab& tab, std::string summary) {
    tab.transferring = false;
    tab.transfer_progress = 1.0f;
    tab.transfer_started.reset();
    tab.transfer_text = summary;
    tab.status = summary;
    tab.log.push_back({std::move(summary), log_time(ctx.now), false});
    // Both panes are refreshed so they show the transferred files.
    reload_local(tab);
    start_remote_listing(ctx, tab);
    // The queue is handed to files_dropped only after transferring was lowered above; otherwise
    // the queued paths would be queued again rather than uploaded.
    if (!tab.pending_uploads.empty()) {
        std::vector<std::string> queued = std::move(tab.pending_uploads);
        tab.pending_uploads.clear();
        files_dropped(ctx, tab, std::move(queued));
    }
}

// A failure leaves pending_uploads untouched; queued paths wait for the next drop or the next
// finished transfer.
void transfer_failed(UpdateContext& ctx, Tab& tab, const std::string& error) {
    tab.transferring = false;
    tab.transfer_progress = 0.0f;
    tab.transfer_started.reset();
    tab.transfer_text.clear();
    tab.status = "Transfer failed: " + error;
    tab.log.push_back({tab.status, log_time(ctx.now), true});
}

}  // namespace

void on(UpdateContext& ctx, msg::Download&) {
    transfer_selection(ctx, ctx.active(), session::TransferKind::Download);
}

void on(UpdateContext& ctx, msg::Upload&) {
    transfer_selection(ctx, ctx.active(), session::TransferKind::Upload);
}

void on(UpdateContext& ctx, msg::MoveToLocal&) {
    transfer_selection(ctx, ctx.active(), session::TransferKind::MoveToLocal);
}

void on(UpdateContext& ctx, msg::MoveToRemote&) {
    transfer_selection(ctx, ctx.active(), session::TransferKind::MoveToRemote);
}

void on(UpdateContext& ctx, msg::TransferProgress& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) {
        // A total of 0 is skipped so nothing divides by zero; done 512 of total 2048 gives
        // progress 0.25.
        if (m.total == 0) {
            return;
        }
        t.transfer_progress = static_cast<float>(m.done) / static_cast<float>(m.total);
        t.transfer_done_bytes = m.done;
        t.transfer_total_bytes = m.total;
    });
}

void on(UpdateContext& ctx, msg::TransferFinished& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) { transfer_finished(ctx, t, std::move(m.summary)); });
}

void on(UpdateContext& ctx, msg::TransferFailed& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) { transfer_failed(ctx, t, m.error); });
}

void on(UpdateContext& ctx, msg::FilesDropped& m) {
    files_dropped(ctx, ctx.active(), std::move(m.paths));
}

void on(UpdateContext& ctx, msg::DragHover& m) {
    ctx.active().drag_hover = m.hover;
}

void on(UpdateContext& ctx, msg::BrowseUpload&) {
    Tab& tab = ctx.active();
    if (tab.connection_state == ConnectionState::Connected && tab.session) {
        // The picker runs as a task; its paths return in UploadFilesPicked and take the same route
        // as dropped files.
        ctx.start(task::PickUploadFiles{tab.tab_id});
    } else {
        tab.status = "Connect to a server before uploading files";
    }
}

void on(UpdateContext& ctx, msg::UploadFilesPicked& m) {
    in_tab(ctx, m.tab_id, [&](Tab& t) {
        // A closed picker (no paths) or an empty choice does nothing.
        if (m.paths && !m.paths->empty()) {
            files_dropped(ctx, t, std::move(*m.paths));
        }
    });
}

}  // namespace tidewell::app
