#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/error_text.hpp"
#include "ui/app/saved/profiles.hpp"

namespace tidewell::app {

// The configuration folder inside the roaming application-data folder `roaming`; the
// relative "quayline" when that folder is unknown. The program works out this one value at
// start-up and hands it to every reader and writer of the files below.
std::string config_dir_in(const std::optional<std::string>& roaming);

// The profiles in `text`: nothing when it is not a valid profiles file.
std::optional<std::vector<ConnectionProfile>> parse_profiles(std::string_view text);
// The profiles converted from a legacy file's `text` (hosts left empty dropped): nothing when
// it is not a valid legacy file.
std::optional<std::vector<ConnectionProfile>> parse_legacy_profiles(std::string_view text);
// The exact bytes written for `profiles`.
[[nodiscard]] Result<std::string> profiles_json(const std::vector<ConnectionProfile>& profiles);

// The status text for a save whose passwords could not be kept.
inline constexpr std::string_view PASSWORD_NOT_KEPT_STATUS =
    "Password not saved: no system keyring available";

// Reads "connections.json" in `config_dir`, or, while that holds no profile, the legacy
// file beside the folder. Never fails, writes nothing and never asks the system keyring: a
// password the file leaves to the keyring comes back empty (load_passwords reads it); any
// other text is a password from before the keyring, kept until the next save moves it there.
std::vector<ConnectionProfile> load_profiles(const std::string& config_dir);
// The profiles as a change to them must start from: those of "connections.json", or the
// legacy file's (as load_profiles) when it is missing or holds `[]`. Nothing when it exists
// but cannot be read whole or parsed (a folder, no permission, an editor's half-written
// file): writing a change over it would lose every profile it holds.
std::optional<std::vector<ConnectionProfile>> reread_profiles(const std::string& config_dir);
// While "connections.json" is missing or holds `[]` and the legacy file is valid: writes its
// profiles as "connections.json" (even none) and gives them with their clear passwords,
// which store_passwords moves to the keyring. Nothing otherwise; a failed write leaves the
// import to the next start.
std::optional<std::vector<ConnectionProfile>> import_legacy_profiles(const std::string& config_dir);
// Rewrites "connections.json" whole (user-only permissions, through a temporary file). The
// file never holds a password: every password login gets the keyring marker, and the
// passwords themselves go to the keyring separately (store_passwords).
[[nodiscard]] Result<void> save_profiles(const std::string& config_dir,
                                         const std::vector<ConnectionProfile>& profiles);

}  // namespace tidewell::app
