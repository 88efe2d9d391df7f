#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tidewell {

// One entry of a remote directory as the server reported it (links not followed).
struct RemoteEntry {
    std::string name;
    std::uint64_t size = 0;         // 0 when the server sent no size
    std::uint64_t mtime = 0;        // Unix seconds; 0 when unknown
    std::uint32_t permissions = 0;  // full mode word; 0 when unknown
    bool is_dir = false;            // only when the mode's type bits say directory

    bool operator==(const RemoteEntry&) const = default;
};

using RemoteListing = std::vector<RemoteEntry>;

}  // namespace tidewell
