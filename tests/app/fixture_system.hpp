#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

// What the fixtures of the app tests do differently on each system (fixture_system_posix.cpp,
// fixture_system_windows.cpp).
namespace tidewell::test_support {

// A new empty folder under the system's temporary folder that only this user may enter.
std::filesystem::path make_private_temp_dir(const std::string& prefix);

// Which file a name leads to: a file replaced under the same name gets another id.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};
FileId file_id(const std::filesystem::path& path);

// While it lives, the keyring of the user running the tests is out of reach where the system
// lets a test hide it, so no test password lands in it: the Secret Service has no bus then.
// Windows' Credential Manager cannot be hidden; the tests on these fixtures never run a
// keyring task there. `runtime_dir` is a folder of the test's own.
class KeyringOutOfReach {
  public:
    explicit KeyringOutOfReach(const std::filesystem::path& runtime_dir);
    ~KeyringOutOfReach();
    KeyringOutOfReach(const KeyringOutOfReach&) = delete;
    KeyringOutOfReach& operator=(const KeyringOutOfReach&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The home folder the code under test finds by itself, for one test: where the system lets
// the environment name it, an empty folder in `scratch` (a folder of the test's own);
// otherwise the user's real home, with its .ssh folder and every name the test claims set
// aside meanwhile and put back at the end.
class TestHome {
  public:
    explicit TestHome(const std::filesystem::path& scratch);
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    const std::filesystem::path& path() const;

    // `name` right in the home folder, free for the test to fill and removed at its end.
    std::filesystem::path claim(const std::string& name);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tidewell::test_support
