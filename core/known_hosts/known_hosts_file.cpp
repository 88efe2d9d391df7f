/*
 * Thin file layer for known_hosts: reading goes straight to the platform helper, and appending
 * first makes sure the parent folder exists.
 */
#include "core/known_hosts/known_hosts_file.hpp"

#include "core/platform/private_files.hpp"

namespace tidewell::known_hosts {

std::string read_known_hosts_file(const std::filesystem::path& file) {
    return platform::read_file_or_empty(file);
}

bool append_known_hosts_line(const std::filesystem::path& file, std::string_view line) {
    const std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent, so no folder is created; the append runs only after
    // any folder step succeeds.
    return (folder.empty() || platform::create_private_folders(folder)) &&
           platform::append_line_to_file(file, line);
}

}  // namespace tidewell::known_hosts
