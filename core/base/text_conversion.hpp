#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tidewell {

// UTF-8 to the system's wide text (UTF-16 where wchar_t has 16 bits, as on Windows; UTF-32
// elsewhere); ill-formed input becomes U+FFFD as in utf8_lossy.
std::wstring widen(std::string_view utf8);

// Wide text back to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view wide);

// A path from UTF-8 program text, and back. On Windows the path is UTF-16 underneath, so
// going through the narrow code page would lose characters.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace tidewell
