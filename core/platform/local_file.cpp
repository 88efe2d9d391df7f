/*
 * Holds LocalFile's system-independent parts: name conversion and move handling. A move leaves the
 * moved-from object holding NONE, so its destructor closes nothing.
 */
#include "core/platform/local_file.hpp"

#include <utility>

#include "core/base/text_conversion.hpp"
#include "core/base/utf8.hpp"

namespace tidewell::platform {

std::string local_name_text(const std::filesystem::path& name) {
    return utf8_lossy(path_to_utf8(name));
}

LocalFile::LocalFile(LocalFile&& other) noexcept : native_(std::exchange(other.native_, NONE)) {}

LocalFile& LocalFile::operator=(LocalFile&& other) noexcept {
    // Close errors are dropped here and in the destructor.
    if (this != &other) {
        (void)close();
        native_ = std::exchange(other.native_, NONE);
    }
    return *this;
}

LocalFile::~LocalFile() {
    (void)close();
}

}  // namespace tidewell::platform
