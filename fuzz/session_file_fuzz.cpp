// session.json reader: whatever it accepts writes (it holds valid UTF-8 only) and reads back
// as the same session.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.hpp"
#include "ui/app/persist/session_file.hpp"

using namespace tidewell;
using namespace tidewell::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto session = parse_session(fuzz::as_text(data, size));
    if (session) {
        const auto text = session_json(*session);
        fuzz::check(text.has_value(), "an accepted session can be written");
        fuzz::check(parse_session(*text) == session, "the session reads back as written");
    }
    return 0;
}
