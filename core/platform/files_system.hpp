#pragma once

// The per-system file calls that files.cpp is written over, one definition of each in
// files_posix.cpp and files_windows.cpp. For core/platform's own files only.

#include <cstdio>
#include <filesystem>

namespace tidewell::platform::system {

// fopen(path, "wb") with the system's own path text (UTF-16 on Windows); errno says why not.
std::FILE* open_for_writing(const std::filesystem::path& path);

}  // namespace tidewell::platform::system
