// A profiles file another program holds open without sharing it: on Windows the file cannot be
// read meanwhile, as one without read permission cannot elsewhere.
#include <gtest/gtest.h>

#include <windows.h>

#include "tests/app/update/profiles_file_in_between.hpp"

namespace tidewell::testing {
namespace {

TEST_F(ProfilesFileInBetween, HeldOpenElsewhereIsNeitherWrittenOverNorCleanedUp) {
    check([] {},
          [&](const Changes& changes) {
              HANDLE held = CreateFileW(file().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
              ASSERT_NE(held, INVALID_HANDLE_VALUE);
              changes();
              CloseHandle(held);
          });
}

}  // namespace
}  // namespace tidewell::testing
