// The legacy profiles file: what it converts to is a profile list the current file takes.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.hpp"
#include "ui/app/persist/profiles_file.hpp"

using namespace tidewell;
using namespace tidewell::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto profiles = parse_legacy_profiles(fuzz::as_text(data, size));
    if (profiles) {
        for (const auto& profile : *profiles) {
            fuzz::check(!profile.host.empty(), "profiles without a host are dropped");
        }
        const auto text = profiles_json(*profiles);
        fuzz::check(text.has_value(), "converted profiles can be written");
        fuzz::check(parse_profiles(*text) == profiles, "converted profiles read back");
    }
    return 0;
}
