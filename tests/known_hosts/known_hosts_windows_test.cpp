// The known_hosts check on Windows: folders and files named in UTF-16, HMAC from BCrypt.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/base/text_conversion.hpp"
#include "core/known_hosts/check_known_hosts.hpp"
#include "core/known_hosts/host_pattern.hpp"

namespace tidewell::known_hosts {
namespace {

namespace fs = std::filesystem;

const std::string ED1 =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJy3Ylq506xSnA4Mg31QWLE+RxMlEkh5lu7EtBq5/TjJ";
// A second, different ed25519 key, so checking it against a line holding ED1 gives Changed.
const std::string ED2 =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBjTT7U4hlE99q1WLAqz9CShvuYxF9yhg01F2EPzKo8p";

// Reads the whole file in binary mode, so line endings and a final line feed are compared byte for
// byte.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own for each test whose name needs UTF-16 ("Zoë 中文 <test>").
class UnicodeFolder : public ::testing::Test {
  protected:
    // Each folder's name ends in the test's own name, so tests never share one. Removing it first
    // clears what an aborted earlier run left behind.
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ =
            fs::temp_directory_path() / path_from_utf8("tidewell Zo\xC3\xAB \xE4\xB8\xAD " + test);
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

// Neither .ssh nor the file exists yet. The first check creates both and writes the host unhashed
// as [host]:port, since the port is not 22.
TEST_F(UnicodeFolder, AddsThenKnowsThenSeesAChangedKey) {
    const fs::path file = root_ / ".ssh" / "known_hosts";
    EXPECT_EQ(check_known_hosts(file, "h\xC3\xB6st.example", 2222, ED1), HostKeyStatus::Added);
    EXPECT_TRUE(fs::is_directory(root_ / ".ssh"));
    EXPECT_EQ(read_text(file), "[h\xC3\xB6st.example]:2222 " + ED1 + "\n");
    EXPECT_EQ(check_known_hosts(file, "h\xC3\xB6st.example", 2222, ED1), HostKeyStatus::Known);
    EXPECT_EQ(check_known_hosts(file, "h\xC3\xB6st.example", 2222, ED2), HostKeyStatus::Changed);
}

// The old last line has no line feed, so one must be added before the new entry instead of joining
// the two lines; port 22 writes the bare name.
TEST_F(UnicodeFolder, AppendsAfterALastLineWithoutItsLineFeed) {
    fs::create_directories(root_);
    const fs::path file = root_ / "known_hosts";
    {
        std::ofstream out(file, std::ios::binary);
        out << "other " << ED2;
    }
    EXPECT_EQ(check_known_hosts(file, "localhost", 22, ED1), HostKeyStatus::Added);
    EXPECT_EQ(read_text(file), "other " + ED2 + "\nlocalhost " + ED1 + "\n");
}

TEST(HashedPatternOnWindows, MatchesOnlyTheHashedName) {
    // |1|base64(salt)|base64(HMAC-SHA1(salt, name)), as ssh-keygen -H writes it.
    const std::string localhost = "|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg=|nWIlrzb/bwYa+4StykIZWYKTn4w=";
    EXPECT_TRUE(hashed_pattern_matches(localhost, "localhost"));
    // A name differing only in letter case must not match the hash.
    EXPECT_FALSE(hashed_pattern_matches(localhost, "localhosT"));
    const std::string unicode = "|1|MDEyMzQ1Njc4OWFiY2RlZmdoaWo=|ClDZ/JBjyfW1gwhpezOf67iYKec=";
    // The bracketed non-ASCII name matches its own hash, and a name differing from it in one
    // letter does not.
    EXPECT_TRUE(hashed_pattern_matches(unicode, "[h\xC3\xB6st.example]:2222"));
    EXPECT_FALSE(hashed_pattern_matches(unicode, "[host.example]:2222"));
}

}  // namespace
}  // namespace tidewell::known_hosts
