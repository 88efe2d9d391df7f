#pragma once

#include <string>
#include <string_view>

namespace tidewell::platform {

// Whether `name` (from a server or typed by the user) can be one local file name without
// reaching outside its folder or naming something else: not empty, ".", "..", nor holding
// "/" or NUL; on Windows also no "\", ":" (drive letters, alternate data streams) and no
// reserved device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and COM or LPT
// with a superscript 1, 2 or 3; any case, with or without an extension, and also once
// trailing spaces and dots are removed).
bool is_safe_local_name(std::string_view name);

// The rules every system shares, and the ones Windows adds; is_safe_local_name applies the
// running system's. Both are here so each can be checked on any system.
bool passes_common_name_rules(std::string_view name);
bool passes_windows_name_rules(std::string_view name);

// A name (or path) in the form the local file system compares it: two names with the same key
// are one file. The name itself where letter case counts (Linux); upper-cased by the simple
// per-character mapping on Windows, as NTFS compares names ("Readme" and "README" are one).
std::string local_name_key(std::string_view name);

}  // namespace tidewell::platform
