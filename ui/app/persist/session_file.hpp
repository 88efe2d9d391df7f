#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/app/saved/session.hpp"

namespace tidewell::app {

// The session in `text`: nothing when it is not a valid session file.
std::optional<SavedSession> parse_session(std::string_view text);
// The exact bytes written for `session`: nothing when a path or name is not valid UTF-8.
std::optional<std::string> session_json(const SavedSession& session);

// Reads "session.json" in `config_dir`; nothing when missing or invalid in any part.
std::optional<SavedSession> load_session(const std::string& config_dir);
// Writes through "session.json.tmp" and a rename; failures are silent.
void save_session(const std::string& config_dir, const SavedSession& session);

}  // namespace tidewell::app
