/*
 * Implements the private-file helpers with std::filesystem and wide-path stdio streams. New
 * folders get no explicit access settings. The streams are held by a unique_ptr that closes them
 * on scope exit. Appending reads the file's last byte before writing the new line in one fwrite.
 */
#include <cstdio>
#include <memory>
#include <system_error>

#include "core/platform/private_files.hpp"

namespace tidewell::platform {

bool create_private_folders(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The directory check turns an existing non-folder at this path into a failure.
    return !error && std::filesystem::is_directory(folder, error);
}

namespace {

// Closes a stdio stream when it goes out of scope.
struct FileCloser {
    // unique_ptr calls this deleter only for a non-null stream, so a failed open is never passed
    // to fclose.
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

FileStream open_file(const std::filesystem::path& file, const wchar_t* mode) {
    return FileStream(::_wfopen(file.c_str(), mode));
}

}  // namespace

std::string read_file_or_empty(const std::filesystem::path& file) {
    std::string text;
    if (FileStream in = open_file(file, L"rb")) {
        char buffer[16384];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get())) {
            text.append(buffer, n);
        }
        // fread returns 0 both at the end of the file and on an error, so ferror decides: a read
        // error gives empty text, while a file that cannot be opened at all also ends up empty.
        if (std::ferror(in.get())) {
            return {};
        }
    }
    return text;
}

bool append_line_to_file(const std::filesystem::path& file, std::string_view line) {
    std::string text(line);
    if (FileStream in = open_file(file, L"rb")) {
        // Seeking to one byte before the end fails on an empty file, so an empty file gets no
        // leading newline. A missing file never opens, so it gets none either.
        if (std::fseek(in.get(), -1, SEEK_END) == 0 && std::fgetc(in.get()) != '\n') {
            text.insert(text.begin(), '\n');
        }
    }
    FileStream out = open_file(file, L"ab");
    if (!out) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    // release hands the stream over so that the close result can be checked here without the
    // deleter closing it a second time.
    return written && std::fclose(out.release()) == 0;
}

}  // namespace tidewell::platform
