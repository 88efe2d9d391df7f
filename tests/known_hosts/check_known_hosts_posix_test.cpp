/*
 * Checks check_known_hosts end to end on real files. A table of cases writes an optional
 * known_hosts text into a temporary folder, asks for the status of one host, port and key, and
 * then verifies the file. Added must append exactly one line; every other outcome must leave the
 * file untouched. Further tests cover the bracketed name for ports other than 22, the folders and
 * modes created when appending, failures when a folder or file is of the wrong kind, and the
 * default path under HOME. Each case uses its own TempFolder, so cases share no files.
 */
#include "core/known_hosts/check_known_hosts.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "tests/known_hosts/temp_folder.hpp"

namespace tidewell::known_hosts {
namespace {

using testing::read_text;
using testing::TempFolder;
using testing::write_text;

// Real public keys (throw-away, made by ssh-keygen), so the key texts are well formed.
const std::string kEd1 =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJy3Ylq506xSnA4Mg31QWLE+RxMlEkh5lu7EtBq5/TjJ";
const std::string kEd2 =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBjTT7U4hlE99q1WLAqz9CShvuYxF9yhg01F2EPzKo8p";
// kRsa appears only inside files and is never the key being checked, so it serves as an entry of a
// different key type.
const std::string kRsa = "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAAAgQC7";
// OpenSSH's hash of "localhost" (ssh-keygen -H).
const std::string kHashedLocalhost = "|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg=|nWIlrzb/bwYa+4StykIZWYKTn4w=";

// This joins the hosts field and the whole key text with one blank and ends the line with LF; for
// example, line("a", kEd1) gives "a " + kEd1 + "\n".
std::string line(const std::string& hosts, const std::string& key) {
    return hosts + " " + key + "\n";
}

// One row of the table. The name becomes the gtest parameter name, and expected is compared with
// the status the check returns.
struct CheckCase {
    const char* name;
    std::optional<std::string> file;  // nothing: the file does not exist
    std::string host;
    std::uint16_t port;
    std::string key;
    HostKeyStatus expected;
    const char* added_name = nullptr;  // for Added: the name the line is written under
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const CheckCase& c, std::ostream* out) {
    *out << c.name;
}

class CheckKnownHostsTable : public ::testing::TestWithParam<CheckCase> {};

// Every case also checks the file afterwards: Added appends exactly "<lookup name> <key>\n"
// (after a missing final LF), every other outcome leaves it byte for byte as it was.
TEST_P(CheckKnownHostsTable, GivesStatusAndTouchesFileOnlyWhenAdding) {
    const CheckCase& c = GetParam();
    TempFolder folder;
    const auto file = folder.path() / "known_hosts";
    // When file is empty (nullopt), nothing is written, so the check itself must create the file
    // for Added.
    if (c.file) {
        write_text(file, *c.file);
    }
    EXPECT_EQ(check_known_hosts(file, c.host, c.port, c.key), c.expected);

    // A missing file counts as empty text when building the expected contents.
    const std::string before = c.file.value_or("");
    if (c.expected == HostKeyStatus::Added) {
        // In LfAddedBeforeAppending, before is "otherhost " + kEd2 with no final LF, so the
        // expected text is before + "\n" + "localhost " + kEd1 + "\n". An empty or missing file
        // gets no separator.
        const std::string separator = before.empty() || before.ends_with('\n') ? "" : "\n";
        ASSERT_NE(c.added_name, nullptr);
        EXPECT_EQ(read_text(file), before + separator + c.added_name + " " + c.key + "\n");
        // A second check must find the line just written, which proves the appended name is the
        // same name the lookup uses.
        EXPECT_EQ(check_known_hosts(file, c.host, c.port, c.key), HostKeyStatus::Known);
    } else {
        // Outcomes other than Added must not create a file that was absent.
        EXPECT_EQ(std::filesystem::exists(file), c.file.has_value());
        EXPECT_EQ(read_text(file), before);
    }
}

// Rows are grouped into basics, ports, revocation, pattern lists, hashed entries, file layout, and
// refused names or keys. A key of the same type with a different blob gives Changed, while a
// different key type gives Added. A matching line wins over mismatching lines in either order. A
// matching @revoked line outranks everything, and @cert-authority lines are never used. Refused
// cases give AppendFailed on an empty file, so the unchanged-file check proves nothing was
// written.
const CheckCase kCheckCases[] = {
    {"MissingFile", std::nullopt, "localhost", 22, kEd1, HostKeyStatus::Added, "localhost"},
    {"EmptyFile", "", "localhost", 22, kEd1, HostKeyStatus::Added, "localhost"},
    {"SameKey", line("localhost", kEd1), "localhost", 22, kEd1, HostKeyStatus::Known},
    {"KeyTextTrimmed", line("localhost", kEd1), "localhost", 22, " " + kEd1 + "\t\n",
     HostKeyStatus::Known},
    {"OtherKeyTypeIsAdded", line("localhost", kRsa), "localhost", 22, kEd1, HostKeyStatus::Added,
     "localhost"},
    {"SameTypeOtherKeyIsChanged", line("localhost", kEd2), "localhost", 22, kEd1,
     HostKeyStatus::Changed},
    {"MatchBeatsEarlierMismatch", line("localhost", kEd2) + line("localhost", kEd1), "localhost",
     22, kEd1, HostKeyStatus::Known},
    {"MatchBeatsLaterMismatch", line("localhost", kEd1) + line("localhost", kEd2), "localhost", 22,
     kEd1, HostKeyStatus::Known},
    {"OtherHostsKeyIsNoMismatch", line("otherhost", kEd2), "localhost", 22, kEd1,
     HostKeyStatus::Added, "localhost"},

    // Ports: a non-22 port is only ever the bracketed name.
    {"PlainLineDoesNotCoverPort2222", line("localhost", kEd2), "localhost", 2222, kEd1,
     HostKeyStatus::Added, "[localhost]:2222"},
    {"BracketedLineOnItsPort", line("[localhost]:2222", kEd1), "localhost", 2222, kEd1,
     HostKeyStatus::Known},
    {"BracketedLineNotOnPort22", line("[localhost]:2222", kEd2), "localhost", 22, kEd1,
     HostKeyStatus::Added, "localhost"},
    {"BracketedLineNotOnOtherPort", line("[localhost]:2222", kEd2), "localhost", 2200, kEd1,
     HostKeyStatus::Added, "[localhost]:2200"},
    {"BracketedPort22IsNotPlain", line("[localhost]:22", kEd2), "localhost", 22, kEd1,
     HostKeyStatus::Added, "localhost"},

    // Revocation.
    {"RevokedBeatsKnown", line("localhost", kEd1) + line("@revoked localhost", kEd1), "localhost",
     22, kEd1, HostKeyStatus::Revoked},
    {"RevokedBeatsMismatch", line("@revoked localhost", kEd1) + line("localhost", kEd2),
     "localhost", 22, kEd1, HostKeyStatus::Revoked},
    {"RevokedWithoutAnyOtherLine", line("@revoked *", kEd1), "anyhost", 2222, kEd1,
     HostKeyStatus::Revoked},
    {"RevokedOtherKeyHasNoEffect", line("@revoked localhost", kEd2), "localhost", 22, kEd1,
     HostKeyStatus::Added, "localhost"},
    {"RevokedOtherKeyLeavesKnown", line("@revoked localhost", kEd2) + line("localhost", kEd1),
     "localhost", 22, kEd1, HostKeyStatus::Known},
    {"RevokedMarkerFollowedByTab", "@revoked\t  localhost " + kEd1 + "\n", "localhost", 22, kEd1,
     HostKeyStatus::Revoked},
    {"RevokedForOtherHost", line("@revoked otherhost", kEd1), "localhost", 22, kEd1,
     HostKeyStatus::Added, "localhost"},
    {"CertAuthorityIsSkipped", line("@cert-authority localhost", kEd2), "localhost", 22, kEd1,
     HostKeyStatus::Added, "localhost"},
    {"CertAuthorityNeverKnown", line("@cert-authority *", kEd1), "localhost", 22, kEd1,
     HostKeyStatus::Added, "localhost"},

    // Pattern lists: the first pattern that decides wins.
    {"NegationFirstExcludes", line("!bad.example,*.example", kEd2), "bad.example", 22, kEd1,
     HostKeyStatus::Added, "bad.example"},
    {"NegationFirstAdmitsOthers", line("!bad.example,*.example", kEd1), "good.example", 22, kEd1,
     HostKeyStatus::Known},
    {"NegationAfterMatchIsTooLate", line("*.example,!bad.example", kEd1), "bad.example", 22, kEd1,
     HostKeyStatus::Known},
    {"NegationAloneAppliesToNothing", line("!bad.example", kEd2), "good.example", 22, kEd1,
     HostKeyStatus::Added, "good.example"},
    {"ListEntryMatches", line("one,localhost,two", kEd1), "localhost", 22, kEd1,
     HostKeyStatus::Known},
    {"StarMatchesEveryHost", line("*", kEd1), "some.host", 2222, kEd1, HostKeyStatus::Known},
    {"LetterStarMatchesTheLetter", line("a*", kEd1), "a", 22, kEd1, HostKeyStatus::Known},
    {"QuestionMarkNeedsACharacter", line("a?", kEd2), "a", 22, kEd1, HostKeyStatus::Added, "a"},
    {"HostCaseMatters", line("LocalHost", kEd2), "localhost", 22, kEd1, HostKeyStatus::Added,
     "localhost"},
    {"HostCaseKeptWhenAdding", line("localhost", kEd2), "LOCALHOST", 22, kEd1, HostKeyStatus::Added,
     "LOCALHOST"},
    {"KeyTypeCaseMatters", line("localhost", "SSH-ED25519" + kEd2.substr(11)), "localhost", 22,
     kEd1, HostKeyStatus::Added, "localhost"},

    // Hashed entries.
    {"HashedMatches", line(kHashedLocalhost, kEd1), "localhost", 22, kEd1, HostKeyStatus::Known},
    {"HashedMismatchIsChanged", line(kHashedLocalhost, kEd2), "localhost", 22, kEd1,
     HostKeyStatus::Changed},
    {"HashedOnlyForItsName", line(kHashedLocalhost, kEd2), "localhost", 2222, kEd1,
     HostKeyStatus::Added, "[localhost]:2222"},
    {"HashedExtraPiecesIgnored", line(kHashedLocalhost + "|junk", kEd1), "localhost", 22, kEd1,
     HostKeyStatus::Known},
    {"HashedShortHashNeverMatches",
     line("|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg=|nWIlrzb/bwYa+4StykIZWYKTnw==", kEd2), "localhost", 22,
     kEd1, HostKeyStatus::Added, "localhost"},
    {"HashedUnpaddedSaltNeverMatches",
     line("|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg|nWIlrzb/bwYa+4StykIZWYKTn4w=", kEd2), "localhost", 22,
     kEd1, HostKeyStatus::Added, "localhost"},
    {"HashedBadCharacterNeverMatches",
     line("|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg=|nWIlrzb/bwYa+4St.kIZWYKTn4w=", kEd2), "localhost", 22,
     kEd1, HostKeyStatus::Added, "localhost"},
    {"HashedWithoutHashNeverMatches", line("|1|lLt2+OC4Cwtve8gG4zg6vVN60Yg=", kEd2), "localhost",
     22, kEd1, HostKeyStatus::Added, "localhost"},
    {"NegatedHashIsLiteral", line("!" + kHashedLocalhost + ",localhost", kEd1), "localhost", 22,
     kEd1, HostKeyStatus::Known},

    // Layout of the file.
    {"CrLfLines", "# keys\r\nlocalhost " + kEd1 + "\r\n", "localhost", 22, kEd1,
     HostKeyStatus::Known},
    {"TabsAndComment",
     "\t localhost\t" + kEd1.substr(0, 11) + "\t\t" + kEd1.substr(12) + "\troot@box extra words\n",
     "localhost", 22, kEd1, HostKeyStatus::Known},
    {"UnicodeBlankSeparates", "localhost\u00A0" + kEd1 + "\u3000\n", "localhost", 22, kEd1,
     HostKeyStatus::Known},
    {"CommentedLineIsSkipped", "#" + line("localhost", kEd2) + "\n\n   \n", "localhost", 22, kEd1,
     HostKeyStatus::Added, "localhost"},
    {"TooFewFieldsSkipped", "localhost ssh-ed25519\n", "localhost", 22, kEd1, HostKeyStatus::Added,
     "localhost"},
    {"LastLineWithoutLf", "localhost " + kEd1, "localhost", 22, kEd1, HostKeyStatus::Known},
    {"LfAddedBeforeAppending", "otherhost " + kEd2, "localhost", 22, kEd1, HostKeyStatus::Added,
     "localhost"},
    {"InvalidUtf8ElsewhereStillRead", "# caf\xE9\n" + line("localhost", kEd2), "localhost", 22,
     kEd1, HostKeyStatus::Changed},

    // Names and keys that cannot be written back as one faithful line are refused.
    {"NameWithLineBreak", "", "evil\n* ssh-ed25519 AAAA", 22, kEd1, HostKeyStatus::AppendFailed},
    {"NameWithComma", "", "a,b", 22, kEd1, HostKeyStatus::AppendFailed},
    {"NameWithBlank", "", "a b", 22, kEd1, HostKeyStatus::AppendFailed},
    {"NameWithStar", "", "*", 22, kEd1, HostKeyStatus::AppendFailed},
    {"NameWithQuestionMark", "", "host?", 2222, kEd1, HostKeyStatus::AppendFailed},
    {"NameStartingWithBang", "", "!host", 22, kEd1, HostKeyStatus::AppendFailed},
    {"NameStartingWithHash", "", "#host", 22, kEd1, HostKeyStatus::AppendFailed},
    {"EmptyName", "", "", 22, kEd1, HostKeyStatus::AppendFailed},
    {"KeyWithoutBlob", line("localhost", kEd1), "localhost", 22, "ssh-ed25519",
     HostKeyStatus::AppendFailed},
    {"KeyWithBadBase64", "localhost ssh-ed25519 not*base64\n", "localhost", 22,
     "ssh-ed25519 not*base64", HostKeyStatus::AppendFailed},
    {"KeyWithComment", "", "localhost", 22, kEd1 + " root@box", HostKeyStatus::AppendFailed},
    {"Ipv6Name", "", "::1", 2222, kEd1, HostKeyStatus::Added, "[::1]:2222"},
};

// The generator turns each row's name into the test name, so names must be unique and contain only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CheckKnownHostsTable, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only port 22 keeps the bare host. Any other port, including 0 and 65535, becomes [host]:port,
// and "::1" is simply wrapped in the same brackets.
TEST(KnownHostsName, BracketsEveryPortButTwentyTwo) {
    EXPECT_EQ(known_hosts_name("server.example", 22), "server.example");
    EXPECT_EQ(known_hosts_name("server.example", 2222), "[server.example]:2222");
    EXPECT_EQ(known_hosts_name("::1", 65535), "[::1]:65535");
    EXPECT_EQ(known_hosts_name("h", 0), "[h]:0");
}

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type,
// so results compare directly with 0700 or 0600. If stat fails, a failure is recorded and 0 comes
// back from the zeroed struct.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// None of the folders exist beforehand. Appending must create each of them with mode 0700 and the
// file with mode 0600, and port 2222 puts the bracketed name in the line.
TEST(KnownHostsAppend, CreatesPrivateFolderChainAndFile) {
    TempFolder home;
    const auto file = home.path() / "deep" / ".ssh" / "known_hosts";
    EXPECT_EQ(check_known_hosts(file, "localhost", 2222, kEd1), HostKeyStatus::Added);
    EXPECT_EQ(read_text(file), "[localhost]:2222 " + kEd1 + "\n");
    EXPECT_EQ(mode_of(home.path() / "deep"), 0700u);
    EXPECT_EQ(mode_of(home.path() / "deep" / ".ssh"), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
}

TEST(KnownHostsAppend, KeepsModeOfExistingFile) {
    TempFolder home;
    const auto file = home.path() / "known_hosts";
    write_text(file, line("otherhost", kEd2));
    ::chmod(file.c_str(), 0644);
    // Appending to an existing file keeps its 0644 mode instead of tightening it.
    EXPECT_EQ(check_known_hosts(file, "localhost", 22, kEd1), HostKeyStatus::Added);
    EXPECT_EQ(mode_of(file), 0644u);
}

// Tests run as root, so permission bits would not stop the write: put things of the wrong
// kind where the folder or the file belongs instead.
TEST(KnownHostsAppend, FailsWhereTheFileOrFolderCannotBe) {
    TempFolder home;
    // A regular file sits where the .ssh folder should be, so the folder cannot be created.
    const auto folder_is_file = home.path() / "a" / ".ssh";
    std::filesystem::create_directories(folder_is_file.parent_path());
    write_text(folder_is_file, "not a folder");
    EXPECT_EQ(check_known_hosts(folder_is_file / "known_hosts", "localhost", 22, kEd1),
              HostKeyStatus::AppendFailed);
    // The blocking file must come through unchanged.
    EXPECT_EQ(read_text(folder_is_file), "not a folder");

    const auto file_is_folder = home.path() / "b" / ".ssh" / "known_hosts";
    // A directory sits where the known_hosts file should be; nothing may be created inside it.
    std::filesystem::create_directories(file_is_folder);
    EXPECT_EQ(check_known_hosts(file_is_folder, "localhost", 22, kEd1),
              HostKeyStatus::AppendFailed);
    EXPECT_TRUE(std::filesystem::is_empty(file_is_folder));
}

// Restores an environment variable when the test ends.
class ScopedEnv {
  public:
    // The old value is copied at once, because a later setenv may invalidate the pointer getenv
    // returned.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // The variable is restored to its saved value, or removed if it was unset before, so later
    // tests see the original environment.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // name_ is not owned and must outlive the object; the only use here passes a string literal.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(KnownHostsUserFile, LivesInDotSshOfHome) {
    TempFolder home;
    ScopedEnv env("HOME", home.path().string());
    EXPECT_EQ(user_known_hosts_path(), home.path() / ".ssh" / "known_hosts");

    // The overload without a path uses the file under HOME. Added, then Known, then Changed shows
    // that each call reads what the first call wrote.
    EXPECT_EQ(check_known_hosts("localhost", 22, kEd1), HostKeyStatus::Added);
    EXPECT_EQ(read_text(home.path() / ".ssh" / "known_hosts"), line("localhost", kEd1));
    EXPECT_EQ(check_known_hosts("localhost", 22, kEd1), HostKeyStatus::Known);
    EXPECT_EQ(check_known_hosts("localhost", 22, kEd2), HostKeyStatus::Changed);
}

}  // namespace
}  // namespace tidewell::known_hosts
