// A profiles file the user may not read: only POSIX systems let a test running as root take
// its reading away (by acting as another user).
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/update/profiles_file_in_between.hpp"
#include "tests/support/unprivileged_user.hpp"

namespace tidewell::testing {
namespace {

TEST_F(ProfilesFileInBetween, UnreadableIsNeitherWrittenOverNorCleanedUp) {
    namespace fs = std::filesystem;
    check([&] { fs::permissions(file(), fs::perms::none); },
          [&](const Changes& changes) {
              // Others may write in the folder, so only the guard keeps an ordinary user out.
              fs::permissions(config().parent_path().parent_path(), fs::perms(0755));
              fs::permissions(config().parent_path(), fs::perms(0755));
              fs::permissions(config(), fs::perms(0777));
              AsUnprivilegedUser as_user;
              ASSERT_TRUE(as_user.active());
              changes();
          });
}

}  // namespace
}  // namespace tidewell::testing
