#pragma once

#include <sys/types.h>
#include <unistd.h>

namespace tidewell::testing {

// While it lives, the process's file access is checked as an ordinary user's ("nobody"),
// because root may write to any file and so hides every permission fault. Linux applies the
// effective ids to all threads alike. Nothing changes when the tests already run as a user.
class AsUnprivilegedUser {
  public:
    static constexpr uid_t USER = 65534;
    static constexpr gid_t GROUP = 65534;

    AsUnprivilegedUser() : switched_(::geteuid() == 0) {
        if (switched_) {
            (void)::setegid(GROUP);
            (void)::seteuid(USER);
        }
    }
    ~AsUnprivilegedUser() {
        if (switched_) {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    AsUnprivilegedUser(const AsUnprivilegedUser&) = delete;
    AsUnprivilegedUser& operator=(const AsUnprivilegedUser&) = delete;

    // Whether the switch happened (or was not needed): false when the ids could not change.
    bool active() const { return ::geteuid() != 0; }

  private:
    bool switched_;
};

}  // namespace tidewell::testing
