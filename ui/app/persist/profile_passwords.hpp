#pragma once

// The passwords of saved profiles in the system keyring. Every call here may wait on the
// keyring (a locked one waits for the user, a hung one for its time-outs): the program makes
// them only on worker threads, never on the thread that runs the window.

#include <vector>

#include "core/platform/secret_store.hpp"
#include "ui/app/saved/passwords.hpp"
#include "ui/app/saved/profiles.hpp"

namespace tidewell::app {

// The passwords the keyring holds for `logins`; a login without one, or every login when no
// keyring answers, is left out.
std::vector<StoredPassword> load_passwords(const std::vector<platform::SecretLogin>& logins);

// Puts every non-empty password of `profiles` into the keyring, then removes the entries of
// logins that no profile logs in with by password any more. An empty password keeps the
// entry its login may already have (the form was left empty because the keyring could not
// be read).
ProfilesSaved store_passwords(const std::vector<ConnectionProfile>& profiles);

}  // namespace tidewell::app
