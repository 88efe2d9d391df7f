#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tidewell::known_hosts {

// The whole file as bytes; a missing or unreadable file reads as empty.
std::string read_known_hosts_file(const std::filesystem::path& file);

// Appends `line` (which ends in LF) in one write, creating missing folders (0700) and the
// file (0600). A file whose last line lacks its LF gets one first, so the old last entry
// stays intact. False when any step fails.
bool append_known_hosts_line(const std::filesystem::path& file, std::string_view line);

}  // namespace tidewell::known_hosts
