#include "core/platform/local_file.hpp"

#include "core/base/text_conversion.hpp"
#include "core/base/utf8.hpp"

namespace tidewell::platform {

std::string local_name_text(const std::filesystem::path& name) {
    return utf8_lossy(path_to_utf8(name));
}

}  // namespace tidewell::platform
