/*
 * Runs the SFTP remote operations, and the pane tasks built on them, against a real server rooted
 * at a temporary folder. Results are checked both through the session and directly on the local
 * disk. RemoteOpsTest opens one session per test. Tests that need a server refusing one request
 * type open a second session, passing -P with that request's name. Errors read as the server's
 * status name, a colon, then its message. Tasks return a pair of the pane path and its fresh
 * listing.
 */
#include "core/session/remote_ops.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/session/remote_tasks.hpp"
#include "tests/sftp/sftp_server_fixture.hpp"

namespace tidewell::session {
namespace {

namespace fs = std::filesystem;
using testing::open_server_session;
using testing::TempDir;
using testing::write_file;

// Collects names in listing order, so a whole listing can be compared at once.
std::vector<std::string> names_of(const RemoteListing& listing) {
    std::vector<std::string> names;
    for (const auto& e : listing) {
        names.push_back(e.name);
    }
    return names;
}

class RemoteOpsTest : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary folder served by its own session. A fatal failure here
    // keeps the test body from running.
    void SetUp() override {
        session = open_server_session(dir.path());
        ASSERT_TRUE(session);
    }

    // The server sees the same absolute paths as the local disk, so one string names a file for
    // both sides.
    std::string remote(const std::string& name) const { return dir / name; }

    TempDir dir;
    SessionPtr session;
};

TEST_F(RemoteOpsTest, ListingPutsDirectoriesFirstThenNamesBytewise) {
    for (const char* f : {"b", "A", "a"}) {
        write_file(dir.path() / f, "x");
    }
    fs::create_directory(dir.path() / "dir2");
    fs::create_directory(dir.path() / "Dir1");

    auto listing = list_dir(*session, dir.path().string());
    ASSERT_TRUE(listing) << listing.error();
    // Directories come first, then files. Within each group the order is by bytes, so uppercase
    // names sort before lowercase ones: Dir1 before dir2, and A before a.
    EXPECT_EQ(names_of(*listing), (std::vector<std::string>{"Dir1", "dir2", "A", "a", "b"}));
    EXPECT_TRUE((*listing)[0].is_dir);
    EXPECT_FALSE((*listing)[2].is_dir);
    EXPECT_EQ((*listing)[2].size, 1u);
    // The mask 0170000 keeps only the file-type bits, and 0100000 means a regular file.
    EXPECT_EQ((*listing)[2].permissions & 0170000, 0100000u);
}

TEST_F(RemoteOpsTest, EmptyDirectoryListsNothing) {
    fs::create_directory(dir.path() / "empty");
    auto listing = list_dir(*session, remote("empty"));
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_TRUE(listing->empty());
}

TEST_F(RemoteOpsTest, MissingDirectoryFailsWithTheServerStatus) {
    auto listing = list_dir(*session, remote("missing"));
    ASSERT_FALSE(listing);
    // The error joins the status name and the server's message, which happen to be the same words
    // here.
    EXPECT_EQ(listing.error(), "No such file: No such file");
}

TEST_F(RemoteOpsTest, LinkToDirectoryListsAsFileAndDeletingRemovesOnlyTheLink) {
    write_file(dir.path() / "target" / "keep.txt", "keep");
    fs::create_directory(dir.path() / "tree");
    fs::create_directory_symlink(dir.path() / "target", dir.path() / "tree" / "link");

    auto listing = list_dir(*session, remote("tree"));
    ASSERT_TRUE(listing) << listing.error();
    ASSERT_EQ(listing->size(), 1u);
    // The symlink is listed as not a directory. So the tree delete removes it as a file and never
    // goes into its target.
    EXPECT_FALSE((*listing)[0].is_dir);

    ASSERT_TRUE(remove_dir_all(*session, remote("tree")));
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
    EXPECT_TRUE(fs::exists(dir.path() / "target" / "keep.txt"));
}

TEST_F(RemoteOpsTest, TreeDeleteRemovesNestedContent) {
    write_file(dir.path() / "t" / "a" / "b" / "f1", "1");
    write_file(dir.path() / "t" / "f2", "2");
    fs::create_directories(dir.path() / "t" / "empty");
    ASSERT_TRUE(remove_dir_all(*session, remote("t")));
    EXPECT_FALSE(fs::exists(dir.path() / "t"));
}

// The server refuses every REMOVE: the empty subdirectories (listed first, removed by RMDIR)
// go, the file and its ancestors stay, and the server's error is the result.
TEST_F(RemoteOpsTest, TreeDeleteStopsAtTheFirstRefusalAndKeepsWhatWasDeleted) {
    // This second session's server refuses every REMOVE request.
    auto denying = open_server_session(dir.path(), {"-P", "remove"});
    ASSERT_TRUE(denying);
    fs::create_directories(dir.path() / "t" / "sub1");
    fs::create_directories(dir.path() / "t" / "sub2");
    write_file(dir.path() / "t" / "file", "x");

    auto removed = remove_dir_all(*denying, remote("t"));
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "Permission denied: Permission denied");
    EXPECT_FALSE(fs::exists(dir.path() / "t" / "sub1"));
    EXPECT_FALSE(fs::exists(dir.path() / "t" / "sub2"));
    EXPECT_TRUE(fs::exists(dir.path() / "t" / "file"));
}

// Same, with one undeletable file among deletable ones (an immutable file; root respects it).
TEST_F(RemoteOpsTest, TreeDeleteWithAnImmutableFile) {
    write_file(dir.path() / "t" / "a", "a");
    write_file(dir.path() / "t" / "b", "b");
    write_file(dir.path() / "t" / "c", "c");
    const std::string locked = (dir.path() / "t" / "b").string();
    // timeout keeps a hung chattr from stalling the suite. A nonzero status skips the test instead
    // of failing it.
    if (std::system(("timeout 60 chattr +i '" + locked + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "chattr +i is not available on this filesystem or to this user";
    }
    auto removed = remove_dir_all(*session, remote("t"));
    // The flag is cleared before any assertion can return early, so the temporary folder can still
    // be removed.
    std::system(("timeout 60 chattr -i '" + locked + "'").c_str());

    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "Permission denied: Permission denied");
    EXPECT_FALSE(fs::exists(dir.path() / "t" / "a"));
    EXPECT_TRUE(fs::exists(dir.path() / "t" / "b"));
    // The listing is in name order: a is deleted, b is refused, and c is never tried.
    EXPECT_TRUE(fs::exists(dir.path() / "t" / "c"));
}

TEST_F(RemoteOpsTest, RenameMovesAndMakeDirCreates) {
    write_file(dir.path() / "old.txt", "content");
    ASSERT_TRUE(rename(*session, remote("old.txt"), remote("new.txt")));
    EXPECT_FALSE(fs::exists(dir.path() / "old.txt"));
    EXPECT_EQ(testing::read_file(dir.path() / "new.txt"), "content");

    ASSERT_TRUE(make_dir(*session, remote("made")));
    EXPECT_TRUE(fs::is_directory(dir.path() / "made"));
    auto again = make_dir(*session, remote("made"));
    ASSERT_FALSE(again);
    // Creating a directory that already exists fails with the server's generic Failure status.
    EXPECT_EQ(again.error(), "Failure: Failure");
}

TEST_F(RemoteOpsTest, SetPermissionsLeavesSizeAndTimesAlone) {
    const auto path = dir.path() / "f";
    write_file(path, "12345");
    // Fixed access and modification times make any change caused by the chmod visible.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    ASSERT_TRUE(set_permissions(*session, path.string(), 0640));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);

    auto listing = list_dir(*session, dir.path().string());
    ASSERT_TRUE(listing);
    // f is the only entry. Its permissions include the regular-file type bits, 0100000 | 0640.
    EXPECT_EQ((*listing)[0].mtime, 1200000000u);
    EXPECT_EQ((*listing)[0].permissions, 0100640u);
}

TEST_F(RemoteOpsTest, CanonicalizeResolvesRelativePaths) {
    fs::create_directory(dir.path() / "sub");
    auto home = canonicalize(*session, ".");
    ASSERT_TRUE(home) << home.error();
    // fs::canonical resolves any symlinks in the temporary path, as the server's realpath does.
    EXPECT_EQ(*home, fs::canonical(dir.path()).string());
    auto sub = canonicalize(*session, "sub/../sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(*sub, fs::canonical(dir.path() / "sub").string());
}

TEST_F(RemoteOpsTest, TasksRelistThePaneAfterTheirChange) {
    write_file(dir.path() / "f", "x");
    const std::string pane = dir.path().string();

    // Each task makes its change and then lists the pane again, returning the pane path with the
    // new listing.
    auto created = new_dir_task(session, remote("d"), pane);
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(created->first, pane);
    EXPECT_EQ(names_of(created->second), (std::vector<std::string>{"d", "f"}));

    auto renamed = rename_task(session, remote("f"), remote("g"), pane);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(names_of(renamed->second), (std::vector<std::string>{"d", "g"}));

    auto chmodded = permissions_task(session, remote("g"), 0600, pane);
    ASSERT_TRUE(chmodded);
    // The listing is d then g, so index 1 is the renamed file.
    EXPECT_EQ(chmodded->second[1].permissions & 0777, 0600u);

    // The second value is true for the folder d and false for the file g. Afterwards the pane is
    // empty.
    auto deleted = delete_task(session, {{remote("d"), true}, {remote("g"), false}}, pane);
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(deleted->second.empty());
}

TEST_F(RemoteOpsTest, DeleteTaskStopsAtTheFirstFailure) {
    write_file(dir.path() / "a", "a");
    write_file(dir.path() / "c", "c");
    auto deleted =
        delete_task(session, {{remote("a"), false}, {remote("b"), false}, {remote("c"), false}},
                    dir.path().string());
    ASSERT_FALSE(deleted);
    // b does not exist. a is already gone by then, and c is never tried after the failure.
    EXPECT_EQ(deleted.error(), "No such file: No such file");
    EXPECT_FALSE(fs::exists(dir.path() / "a"));
    EXPECT_TRUE(fs::exists(dir.path() / "c"));
}

TEST_F(RemoteOpsTest, HomeTaskListsTheStartDirectoryOrRootWhenRealpathIsRefused) {
    auto home = home_task(session);
    ASSERT_TRUE(home) << home.error();
    EXPECT_EQ(home->first, fs::canonical(dir.path()).string());

    // With REALPATH refused, the home directory cannot be resolved, and home_task lists / instead.
    auto refusing = open_server_session(dir.path(), {"-P", "realpath"});
    ASSERT_TRUE(refusing);
    auto root = home_task(refusing);
    ASSERT_TRUE(root) << root.error();
    EXPECT_EQ(root->first, "/");
}

TEST_F(RemoteOpsTest, InitialListingFallsBackToHomeWhenTheStartDirectoryIsGone) {
    fs::create_directory(dir.path() / "start");
    auto start = initial_listing(session, remote("start"));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->first, remote("start"));

    // A start directory that no longer exists makes initial_listing fall back to the canonical
    // home directory.
    auto fallback = initial_listing(session, remote("gone"));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->first, fs::canonical(dir.path()).string());
}

TEST_F(RemoteOpsTest, RequestsAfterCloseFailWithAText) {
    // Only the SFTP channel is closed. Later requests fail with the fixed text below.
    session->sftp->close();
    auto listing = list_dir(*session, dir.path().string());
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error(), "SFTP session closed");
}

}  // namespace
}  // namespace tidewell::session
