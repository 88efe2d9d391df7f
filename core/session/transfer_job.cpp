/*
 * Runs a list of transfer items against a remote session and reports the outcome as events.
 * run_transfer_job first rejects downloads whose local targets clash. It then hands the items to
 * run_items, which copies each one in order through copy_item and, for the two move kinds, deletes
 * the sources only after every copy has succeeded. Progress from the copy helpers is wrapped into
 * Progress events, and the result becomes one Done event with transfer_summary's text or one
 * Failed event with the first error.
 */
#include "core/session/transfer_job.hpp"

#include <filesystem>

#include "core/base/text_conversion.hpp"
#include "core/platform/local_file.hpp"
#include "core/session/remote_ops.hpp"
#include "core/session/transfer_files.hpp"

namespace tidewell::session {
namespace {

// Three of the five kinds send local data to the server; Download and MoveToLocal are the ones
// that fetch from it.
bool is_upload(TransferKind kind) {
    return kind == TransferKind::Upload || kind == TransferKind::DroppedUpload ||
           kind == TransferKind::MoveToRemote;
}

Result<void> copy_item(const RemoteSession& session, const TransferItem& item, TransferKind kind,
                       const ProgressSink& progress) {
    // The helpers take the source first and the destination second, so the two path arguments swap
    // places between the upload and download branches.
    if (is_upload(kind)) {
        return item.is_dir ? upload_dir(session, item.local_path, item.remote_path, progress)
                           : upload_file(session, item.local_path, item.remote_path, progress);
    }
    return item.is_dir ? download_dir(session, item.remote_path, item.local_path, progress)
                       : download_file(session, item.remote_path, item.local_path, progress);
}

// Neither deletion follows links: remove_all and remove take a link itself, never its target.
Result<void> delete_local(const TransferItem& item) {
    std::error_code ec;
    const auto path = path_from_utf8(item.local_path);
    // Directories go through remove_all, which deletes the whole tree; plain remove fails on a
    // non-empty directory.
    if (item.is_dir) {
        std::filesystem::remove_all(path, ec);
    } else {
        std::filesystem::remove(path, ec);
    }
    // Both calls report through ec instead of throwing, and a path that is already gone makes them
    // return without setting ec, so it counts as success.
    if (ec) {
        return std::unexpected(ec.message());
    }
    return {};
}

Result<void> delete_source(const RemoteSession& session, const TransferItem& item,
                           TransferKind kind) {
    // run_items calls this only for the two move kinds, so any kind other than MoveToRemote here
    // means the source is the remote path.
    if (kind == TransferKind::MoveToRemote) {
        return delete_local(item);
    }
    return item.is_dir ? remove_dir_all(session, item.remote_path)
                       : remove_file(session, item.remote_path);
}

// Two items that would land on one local file: the second copy would overwrite the first, and
// a move would then delete both sources. Checked before anything is copied.
std::optional<ErrorText> clashing_targets(const std::vector<TransferItem>& items,
                                          TransferKind kind) {
    // Uploads write to remote paths, which this local check does not cover.
    if (is_upload(kind)) {
        return std::nullopt;
    }
    std::vector<std::string> targets;
    std::vector<std::string> sources;
    for (const auto& item : items) {
        targets.push_back(item.local_path);
        sources.push_back(item.remote_path);
    }
    // Targets and sources go in as parallel lists, index i describing item i.
    return local_name_clash(targets, sources);
}

Result<void> run_items(const RemoteSession& session, const std::vector<TransferItem>& items,
                       TransferKind kind, const ProgressSink& progress) {
    for (const auto& item : items) {
        if (auto copied = copy_item(session, item, kind, progress); !copied) {
            return copied;
        }
    }
    // Deletion starts only after every copy succeeded, so a failed copy leaves all sources in
    // place; a failed deletion stops there, leaving later sources copied but not removed.
    if (kind == TransferKind::MoveToRemote || kind == TransferKind::MoveToLocal) {
        for (const auto& item : items) {
            if (auto deleted = delete_source(session, item, kind); !deleted) {
                return deleted;
            }
        }
    }
    return {};
}

}  // namespace

std::string transfer_summary(TransferKind kind, std::size_t count) {
    const std::string n = std::to_string(count);
    switch (kind) {
        case TransferKind::Upload:
            return "Uploaded " + n + " item(s)";
        case TransferKind::DroppedUpload:
            return "Uploaded " + n + " dropped item(s)";
        case TransferKind::Download:
            return "Downloaded " + n + " item(s)";
        case TransferKind::MoveToRemote:
        case TransferKind::MoveToLocal:
            return "Moved " + n + " item(s)";
    }
    // Reached only for a value outside the five enumerators, such as a cast integer.
    return {};
}

void run_transfer_job(SessionPtr session, std::vector<TransferItem> items, TransferKind kind,
                      std::size_t count, std::function<void(TransferEvent)> emit) {
    // Capturing emit by reference holds because progress is only invoked during this call.
    const ProgressSink progress = [&emit](const ProgressUpdate& update) {
        emit(TransferEvent{TransferEvent::Progress{update}});
    };
    Result<void> outcome;
    // The clash check runs before the session check, so a clashing download reports the clash even
    // when the session is gone.
    if (auto clash = clashing_targets(items, kind)) {
        outcome = std::unexpected(*clash);
    } else if (!session) {
        outcome = std::unexpected("SFTP session closed");
    } else {
        outcome = run_items(*session, items, kind, progress);
    }
    // count comes from the caller rather than items.size(), so Upload with count 3 yields
    // "Uploaded 3 item(s)" whatever the list holds.
    if (outcome) {
        emit(TransferEvent{TransferEvent::Done{transfer_summary(kind, count)}});
    } else {
        emit(TransferEvent{TransferEvent::Failed{outcome.error()}});
    }
}

}  // namespace tidewell::session
