// UTF-8 checks and the lossy conversion that server-sent names and texts go through: the
// conversion always gives valid UTF-8, leaves valid text as it is, and agrees with the
// strict check about which texts are valid.
#include <cstddef>
#include <cstdint>

#include "core/base/utf8.hpp"
#include "fuzz/fuzz_check.hpp"

using namespace tidewell;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::as_text(data, size);
    const std::string lossy = utf8_lossy(bytes);
    fuzz::check(is_valid_utf8(lossy), "the lossy conversion gives valid UTF-8");
    fuzz::check((lossy == bytes) == is_valid_utf8(bytes),
                "exactly the valid texts pass through unchanged");
    return 0;
}
