// settings.json reader: whatever it accepts writes back to text that reads as the same value.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.hpp"
#include "ui/app/persist/settings_file.hpp"

using namespace tidewell;
using namespace tidewell::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto settings = parse_settings(fuzz::as_text(data, size));
    if (settings) {
        fuzz::check(parse_settings(settings_json(*settings)) == settings,
                    "settings read back as written");
    }
    return 0;
}
