#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tidewell::session {

// Size of the copy buffer of one file transfer, allocated once per file.
inline constexpr std::size_t CHUNK_SIZE = 262144;

// One top-level thing the user asked to copy.
struct TransferItem {
    std::string local_path;
    std::string remote_path;
    bool is_dir = false;

    bool operator==(const TransferItem&) const = default;
};

enum class TransferKind { Upload, DroppedUpload, Download, MoveToRemote, MoveToLocal };

// Progress of the file being copied; every file of a tree restarts at 0.
struct ProgressUpdate {
    std::uint64_t transferred = 0;
    std::uint64_t total = 0;
    bool finished = false;

    bool operator==(const ProgressUpdate&) const = default;
};

struct TransferEvent {
    struct Progress {
        ProgressUpdate update;
    };
    struct Done {
        std::string summary;
    };
    struct Failed {
        std::string error;
    };

    std::variant<Progress, Done, Failed> value;
};

}  // namespace tidewell::session
