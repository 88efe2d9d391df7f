// connections.json reader: whatever it accepts writes (it holds valid UTF-8 only) and reads
// back as the same profiles.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.hpp"
#include "ui/app/persist/profiles_file.hpp"

using namespace tidewell;
using namespace tidewell::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto profiles = parse_profiles(fuzz::as_text(data, size));
    if (profiles) {
        const auto text = profiles_json(*profiles);
        fuzz::check(text.has_value(), "accepted profiles can be written");
        fuzz::check(parse_profiles(*text) == profiles, "profiles read back as written");
    }
    return 0;
}
