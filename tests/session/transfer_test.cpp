#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/stat.h>

#include "core/platform/replacement_file.hpp"
#include "core/session/remote_ops.hpp"
#include "core/session/transfer_files.hpp"
#include "core/session/transfer_job.hpp"
#include "tests/sftp/sftp_server_fixture.hpp"
#include "tests/support/unprivileged_user.hpp"

namespace tidewell::session {
namespace {

namespace fs = std::filesystem;
using testing::pattern_bytes;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

struct Recorder {
    std::vector<ProgressUpdate> updates;
    ProgressSink sink() {
        return [this](const ProgressUpdate& u) { updates.push_back(u); };
    }
};

struct JobEvents {
    std::vector<ProgressUpdate> progress;
    std::vector<TransferEvent> finals;  // Done or Failed, in order of arrival
    bool final_was_last = true;

    std::function<void(TransferEvent)> sink() {
        return [this](TransferEvent e) {
            if (!finals.empty()) {
                final_was_last = false;
            }
            if (auto* p = std::get_if<TransferEvent::Progress>(&e.value)) {
                progress.push_back(p->update);
            } else {
                finals.push_back(std::move(e));
            }
        };
    }
    std::string done() const {
        auto* d = finals.size() == 1 ? std::get_if<TransferEvent::Done>(&finals[0].value) : nullptr;
        return d ? d->summary : "<no single Done>";
    }
    std::string failed() const {
        auto* f =
            finals.size() == 1 ? std::get_if<TransferEvent::Failed>(&finals[0].value) : nullptr;
        return f ? f->error : "<no single Failed>";
    }
};

class TransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(remote_root());
        fs::create_directories(local_root());
        session = testing::open_server_session(remote_root());
        ASSERT_TRUE(session);
    }

    fs::path remote_root() const { return dir.path() / "remote"; }
    fs::path local_root() const { return dir.path() / "local"; }
    std::string remote(const std::string& name) const { return (remote_root() / name).string(); }
    std::string local(const std::string& name) const { return (local_root() / name).string(); }

    TempDir dir;
    SessionPtr session;
};

TEST_F(TransferTest, UploadReportsOncePerChunkThenFinished) {
    const std::string content = pattern_bytes(600 * 1024);
    write_file(local("big"), content);
    Recorder rec;
    ASSERT_TRUE(upload_file(*session, local("big"), remote("big"), rec.sink()));
    EXPECT_EQ(rec.updates, (std::vector<ProgressUpdate>{{262144, 614400, false},
                                                        {524288, 614400, false},
                                                        {614400, 614400, false},
                                                        {614400, 614400, true}}));
    EXPECT_EQ(read_file(remote("big")), content);
}

TEST_F(TransferTest, DownloadStepsFollowTheReadRepliesUpToTheServersLimit) {
    const std::string content = pattern_bytes(600 * 1024);
    write_file(remote("big"), content);
    Recorder rec;
    ASSERT_TRUE(download_file(*session, remote("big"), local("big"), rec.sink()));
    // OpenSSH advertises 261120-byte reads.
    EXPECT_EQ(rec.updates, (std::vector<ProgressUpdate>{{261120, 614400, false},
                                                        {522240, 614400, false},
                                                        {614400, 614400, false},
                                                        {614400, 614400, true}}));
    EXPECT_EQ(read_file(local("big")), content);
}

TEST_F(TransferTest, EmptyFileSendsOnlyTheFinishedUpdate) {
    write_file(local("empty"), "");
    Recorder up;
    ASSERT_TRUE(upload_file(*session, local("empty"), remote("empty"), up.sink()));
    EXPECT_EQ(up.updates, (std::vector<ProgressUpdate>{{0, 0, true}}));
    ASSERT_TRUE(fs::exists(remote("empty")));
    EXPECT_EQ(fs::file_size(remote("empty")), 0u);

    Recorder down;
    ASSERT_TRUE(download_file(*session, remote("empty"), local("copy"), down.sink()));
    EXPECT_EQ(down.updates, (std::vector<ProgressUpdate>{{0, 0, true}}));
    EXPECT_EQ(fs::file_size(local("copy")), 0u);
}

TEST_F(TransferTest, CopiesReplaceLongerExistingFiles) {
    write_file(remote("f"), std::string(100000, 'r'));
    write_file(local("f"), "short");
    ASSERT_TRUE(upload_file(*session, local("f"), remote("f"), [](auto&) {}));
    EXPECT_EQ(read_file(remote("f")), "short");

    write_file(remote("g"), "tiny");
    write_file(local("g"), std::string(100000, 'l'));
    ASSERT_TRUE(download_file(*session, remote("g"), local("g"), [](auto&) {}));
    EXPECT_EQ(read_file(local("g")), "tiny");
}

TEST_F(TransferTest, MissingSourcesFailWithTheSystemsAndServersTexts) {
    auto up = upload_file(*session, local("none"), remote("none"), [](auto&) {});
    ASSERT_FALSE(up);
    EXPECT_EQ(up.error(), "No such file or directory");
    auto down = download_file(*session, remote("none"), local("none"), [](auto&) {});
    ASSERT_FALSE(down);
    EXPECT_EQ(down.error(), "No such file: No such file");
    EXPECT_FALSE(fs::exists(local("none")));
}

TEST_F(TransferTest, UploadDirMergesIntoAnExistingRemoteDirectory) {
    write_file(remote("tree/old"), "old");
    write_file(remote("tree/same"), "remote version, longer");
    write_file(local("tree/same"), "local");
    write_file(local("tree/new"), "new");
    write_file(local("tree/n/deep"), "deep");
    fs::create_directories(local("tree/empty"));

    Recorder rec;
    ASSERT_TRUE(upload_dir(*session, local("tree"), remote("tree"), rec.sink()));
    EXPECT_EQ(read_file(remote("tree/old")), "old");
    EXPECT_EQ(read_file(remote("tree/same")), "local");
    EXPECT_EQ(read_file(remote("tree/new")), "new");
    EXPECT_EQ(read_file(remote("tree/n/deep")), "deep");
    EXPECT_TRUE(fs::is_directory(remote("tree/empty")));
    EXPECT_TRUE(fs::is_empty(remote("tree/empty")));
    // Every file restarts at 0 and ends with its own finished update.
    EXPECT_EQ(std::ranges::count_if(rec.updates, [](auto& u) { return u.finished; }), 3);
}

TEST_F(TransferTest, DownloadDirCopiesTheTreeIncludingEmptyDirectories) {
    write_file(remote("tree/a"), pattern_bytes(300000));
    write_file(remote("tree/sub/b"), "b");
    fs::create_directories(remote("tree/sub/empty"));
    fs::create_symlink("a", remote("tree/link"));
    Recorder rec;
    ASSERT_TRUE(download_dir(*session, remote("tree"), local("out/tree"), rec.sink()));
    EXPECT_EQ(read_file(local("out/tree/a")), pattern_bytes(300000));
    // A link arrives as a copy of its target, with the target's size as the total.
    EXPECT_EQ(read_file(local("out/tree/link")), pattern_bytes(300000));
    EXPECT_FALSE(fs::is_symlink(local("out/tree/link")));
    EXPECT_EQ(rec.updates.size(), 2u + 3u + 3u);  // b: 1 chunk; a and link: 2 chunks each
    for (const auto& u : rec.updates) {
        EXPECT_EQ(u.total, u.transferred == 1 ? 1u : 300000u);
    }
    EXPECT_EQ(read_file(local("out/tree/sub/b")), "b");
    EXPECT_TRUE(fs::is_directory(local("out/tree/sub/empty")));
}

// The local folder holds nothing but these names: no temporary file is left behind.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// A download that fails part-way (the session ends after the first chunk, or the remote
// "file" is a link to a folder, whose READ fails) leaves an existing local file untouched.
TEST_F(TransferTest, FailedDownloadLeavesTheExistingLocalFileAsItWas) {
    write_file(remote("big"), pattern_bytes(3 * CHUNK_SIZE));
    fs::create_directories(remote("folder"));
    fs::create_symlink("folder", remote("folder-link"));
    write_file(local("big"), "old big");
    write_file(local("folder-link"), "old link");

    auto linked =
        download_file(*session, remote("folder-link"), local("folder-link"), [](auto&) {});
    EXPECT_FALSE(linked);
    EXPECT_EQ(read_file(local("folder-link")), "old link");

    Recorder rec;
    auto cut = download_file(*session, remote("big"), local("big"), [&](const ProgressUpdate& u) {
        rec.updates.push_back(u);
        session->sftp->close();
    });
    EXPECT_FALSE(cut);
    EXPECT_EQ(rec.updates.size(), 1u);
    EXPECT_EQ(read_file(local("big")), "old big");
    EXPECT_EQ(names_in(local_root()), (std::vector<std::string>{"big", "folder-link"}));
}

// The copy replaces the file only when complete and keeps the replaced file's permissions;
// a new file gets the usual ones; a local link gets the content in the file it points to.
TEST_F(TransferTest, CompletedDownloadReplacesTheFileKeepingItsPermissions) {
    write_file(remote("a"), pattern_bytes(300000));
    write_file(local("a"), "old");
    fs::permissions(local("a"), fs::perms(0640));
    ASSERT_TRUE(download_file(*session, remote("a"), local("a"), [](auto&) {}));
    EXPECT_EQ(read_file(local("a")), pattern_bytes(300000));
    EXPECT_EQ(fs::status(local("a")).permissions(), fs::perms(0640));

    ASSERT_TRUE(download_file(*session, remote("a"), local("new"), [](auto&) {}));
    const auto umask_now = ::umask(0);
    ::umask(umask_now);
    EXPECT_EQ(fs::status(local("new")).permissions(), fs::perms(0666 & ~umask_now));

    write_file(local("target"), "old target");
    fs::create_symlink("target", local("link"));
    ASSERT_TRUE(download_file(*session, remote("a"), local("link"), [](auto&) {}));
    EXPECT_TRUE(fs::is_symlink(local("link")));
    EXPECT_EQ(read_file(local("target")), pattern_bytes(300000));
    EXPECT_EQ(names_in(local_root()), (std::vector<std::string>{"a", "link", "new", "target"}));
}

// The copy's temporary file holds the same data as the file it replaces, so it is the
// user's alone while it grows; it gets its final mode only for the rename: the replaced
// file's permission bits without set-id or sticky bits, or for a new file a plain create's.
TEST_F(TransferTest, DownloadStaysPrivateUntilItGetsItsFinalMode) {
    const auto old_umask = ::umask(022);
    struct Case {
        std::string name;
        std::optional<unsigned> old_mode;
        unsigned final_mode;
    };
    const Case cases[] = {
        {"private", 0600, 0600}, {"shared", 0644, 0644},         {"group", 0660, 0660},
        {"setuid", 04755, 0755}, {"setgid-sticky", 03775, 0775}, {"new", std::nullopt, 0644},
    };
    write_file(remote("data"), pattern_bytes(3 * CHUNK_SIZE));
    for (const auto& c : cases) {
        if (c.old_mode) {
            write_file(local(c.name), "old");
            fs::permissions(local(c.name), fs::perms(*c.old_mode));
        }
        std::vector<unsigned> growing_modes;
        auto done = download_file(*session, remote("data"), local(c.name), [&](auto&) {
            for (const auto& entry : fs::directory_iterator(local_root())) {
                if (entry.path().filename().string().starts_with(".tidewell-")) {
                    growing_modes.push_back(static_cast<unsigned>(entry.status().permissions()));
                }
            }
        });
        ASSERT_TRUE(done) << c.name << ": " << done.error();
        // One look per step of the copy (the server decides their number).
        EXPECT_GE(growing_modes.size(), 3u) << c.name;
        EXPECT_EQ(std::ranges::count(growing_modes, 0600u), std::ssize(growing_modes)) << c.name;
        EXPECT_EQ(static_cast<unsigned>(fs::status(local(c.name)).permissions()), c.final_mode)
            << c.name;
        EXPECT_EQ(read_file(local(c.name)), pattern_bytes(3 * CHUNK_SIZE)) << c.name;
    }
    ::umask(old_umask);
    EXPECT_EQ(names_in(local_root()).size(), std::size(cases));
}

// A file the user may not write is not replaced behind its back: the download fails with the
// text a plain overwrite gets and leaves the file, its mode and its owner as they were. Root
// may write anything, so this runs as an ordinary user in a folder that user may write.
TEST_F(TransferTest, DownloadOntoAFileTheUserMayNotWriteFailsAndLeavesIt) {
    constexpr uid_t ROOT = 0;
    const uid_t user = testing::AsUnprivilegedUser::USER;
    fs::permissions(dir.path(), fs::perms(0755));
    fs::permissions(local_root(), fs::perms(0777));
    write_file(remote("data"), "new content");
    struct Case {
        std::string name;
        uid_t owner;
        unsigned mode;
        bool writable;
    };
    const Case cases[] = {
        {"read-only", user, 0444, false},
        {"of-another-user", ROOT, 0644, false},
        {"own-file", user, 0644, true},  // the same folder lets an allowed download through
    };
    for (const auto& c : cases) {
        write_file(local(c.name), "old");
        fs::permissions(local(c.name), fs::perms(c.mode));
        ASSERT_EQ(::chown(local(c.name).c_str(), c.owner, c.owner), 0);
    }
    testing::AsUnprivilegedUser as_user;
    ASSERT_TRUE(as_user.active());
    for (const auto& c : cases) {
        Recorder rec;
        auto result = download_file(*session, remote("data"), local(c.name), rec.sink());
        struct stat info {};
        ASSERT_EQ(::stat(local(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.owner) << c.name;
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
        if (c.writable) {
            EXPECT_TRUE(result) << c.name;
            EXPECT_EQ(read_file(local(c.name)), "new content");
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), "Permission denied") << c.name;
            EXPECT_EQ(read_file(local(c.name)), "old") << c.name;
            EXPECT_TRUE(rec.updates.empty()) << c.name;
        }
    }
    EXPECT_EQ(names_in(local_root()),
              (std::vector<std::string>{"of-another-user", "own-file", "read-only"}));
}

// The end of the program removes the temporary file of a download that has not finished
// (a transfer held up by a silent server); the held-up download then fails at its commit and
// the target stays as it was.
TEST_F(TransferTest, UnfinishedDownloadsAreRemovedAtTheEnd) {
    write_file(local("target"), "old");
    auto file = platform::ReplacementFile::create(local("target"));
    ASSERT_TRUE(file) << file.error();
    const std::byte data[] = {std::byte{'n'}, std::byte{'e'}, std::byte{'w'}};
    ASSERT_TRUE(file->write(data));
    ASSERT_EQ(names_in(local_root()).size(), 2u);

    platform::remove_unfinished_replacements();
    EXPECT_EQ(names_in(local_root()), std::vector<std::string>{"target"});
    EXPECT_FALSE(file->commit());
    EXPECT_EQ(read_file(local("target")), "old");
}

TEST_F(TransferTest, DownloadOntoALocalFolderFailsBeforeCopying) {
    write_file(remote("a"), "a");
    write_file(local("a/inside"), "kept");
    Recorder rec;
    auto result = download_file(*session, remote("a"), local("a"), rec.sink());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Is a directory");
    EXPECT_TRUE(rec.updates.empty());
    EXPECT_EQ(read_file(local("a/inside")), "kept");
    EXPECT_EQ(names_in(local_root()), (std::vector<std::string>{"a"}));
}

// Where letter case counts locally, names differing only in case are two files: both arrive,
// at the top of a move and inside a folder (Windows refuses them; see name_clash_windows_test).
TEST_F(TransferTest, NamesDifferingInCaseAreTwoLocalFilesHere) {
    write_file(remote("Readme"), "upper first");
    write_file(remote("README"), "all upper");
    write_file(remote("tree/Notes"), "n1");
    write_file(remote("tree/notes"), "n2");
    JobEvents events;
    run_transfer_job(session,
                     {{local("Readme"), remote("Readme"), false},
                      {local("README"), remote("README"), false},
                      {local("tree"), remote("tree"), true}},
                     TransferKind::MoveToLocal, 3, events.sink());
    EXPECT_EQ(events.done(), "Moved 3 item(s)");
    EXPECT_EQ(read_file(local("Readme")), "upper first");
    EXPECT_EQ(read_file(local("README")), "all upper");
    EXPECT_EQ(read_file(local("tree/Notes")), "n1");
    EXPECT_EQ(read_file(local("tree/notes")), "n2");
}

TEST(TransferSummary, NamesTheKindAndTheCount) {
    EXPECT_EQ(transfer_summary(TransferKind::Upload, 3), "Uploaded 3 item(s)");
    EXPECT_EQ(transfer_summary(TransferKind::DroppedUpload, 2), "Uploaded 2 dropped item(s)");
    EXPECT_EQ(transfer_summary(TransferKind::Download, 1), "Downloaded 1 item(s)");
    EXPECT_EQ(transfer_summary(TransferKind::MoveToRemote, 4), "Moved 4 item(s)");
    EXPECT_EQ(transfer_summary(TransferKind::MoveToLocal, 0), "Moved 0 item(s)");
}

TEST_F(TransferTest, UploadJobEndsWithOneDoneNamingTheCount) {
    write_file(local("a"), "a");
    write_file(local("d/b"), "b");
    JobEvents events;
    run_transfer_job(session, {{local("a"), remote("a"), false}, {local("d"), remote("d"), true}},
                     TransferKind::DroppedUpload, 2, events.sink());
    EXPECT_EQ(events.done(), "Uploaded 2 dropped item(s)");
    EXPECT_TRUE(events.final_was_last);
    EXPECT_EQ(events.progress.size(), 4u);  // one chunk and one finish per file
    EXPECT_EQ(read_file(remote("d/b")), "b");
}

// The second of three items fails: the first stays copied, the third never starts, and a move
// deletes no source.
TEST_F(TransferTest, MoveJobWhoseSecondItemFailsCopiesTheFirstAndDeletesNothing) {
    write_file(local("a"), "a");
    write_file(local("c"), "c");
    JobEvents up;
    run_transfer_job(session,
                     {{local("a"), remote("a"), false},
                      {local("missing"), remote("missing"), false},
                      {local("c"), remote("c"), false}},
                     TransferKind::MoveToRemote, 3, up.sink());
    EXPECT_EQ(up.failed(), "No such file or directory");
    EXPECT_EQ(read_file(remote("a")), "a");
    EXPECT_FALSE(fs::exists(remote("c")));
    EXPECT_TRUE(fs::exists(local("a")));
    EXPECT_TRUE(fs::exists(local("c")));

    write_file(remote("x"), "x");
    write_file(remote("z"), "z");
    JobEvents down;
    run_transfer_job(session,
                     {{local("x"), remote("x"), false},
                      {local("y"), remote("y"), false},
                      {local("z"), remote("z"), false}},
                     TransferKind::MoveToLocal, 3, down.sink());
    EXPECT_EQ(down.failed(), "No such file: No such file");
    EXPECT_EQ(read_file(local("x")), "x");
    EXPECT_FALSE(fs::exists(local("z")));
    EXPECT_TRUE(fs::exists(remote("x")));
    EXPECT_TRUE(fs::exists(remote("z")));
}

TEST_F(TransferTest, MovingTwoRemoteFilesDeletesBothAfterBothCopies) {
    write_file(remote("one"), "1");
    write_file(remote("two"), "2");
    JobEvents events;
    run_transfer_job(session,
                     {{local("one"), remote("one"), false}, {local("two"), remote("two"), false}},
                     TransferKind::MoveToLocal, 2, events.sink());
    EXPECT_EQ(events.done(), "Moved 2 item(s)");
    EXPECT_EQ(read_file(local("one")), "1");
    EXPECT_EQ(read_file(local("two")), "2");
    EXPECT_FALSE(fs::exists(remote("one")));
    EXPECT_FALSE(fs::exists(remote("two")));
}

// Deleting the moved local tree takes a link inside it as a link, never what it points to.
TEST_F(TransferTest, MoveToRemoteDeletesLocalLinksWithoutFollowingThem) {
    write_file(dir.path() / "outside" / "precious", "keep");
    write_file(local("tree/f"), "f");
    fs::create_symlink(dir.path() / "outside" / "precious", local("tree/link"));

    JobEvents events;
    run_transfer_job(session, {{local("tree"), remote("tree"), true}}, TransferKind::MoveToRemote,
                     1, events.sink());
    EXPECT_EQ(events.done(), "Moved 1 item(s)");
    EXPECT_EQ(read_file(remote("tree/link")), "keep");
    EXPECT_FALSE(fs::exists(local("tree")));
    EXPECT_EQ(read_file(dir.path() / "outside" / "precious"), "keep");
}

TEST_F(TransferTest, JobFailsWhenItsSessionIsClosedMidway) {
    write_file(local("big"), pattern_bytes(3 * CHUNK_SIZE));
    JobEvents events;
    auto sink = events.sink();
    run_transfer_job(session, {{local("big"), remote("big"), false}}, TransferKind::Upload, 1,
                     [&](TransferEvent e) {
                         if (std::holds_alternative<TransferEvent::Progress>(e.value)) {
                             session->sftp->close();
                         }
                         sink(std::move(e));
                     });
    EXPECT_EQ(events.failed(), "SFTP session closed");
    EXPECT_EQ(events.progress.size(), 1u);
}

// Several callers share one session: a listing completes while a transfer is held part-way,
// and parallel round trips each get their own bytes back.
TEST_F(TransferTest, ConcurrentCallersShareOneSession) {
    write_file(local("big"), pattern_bytes(16 * 262144));  // 16 chunks of 256 KiB
    write_file(remote("listed/x"), "x");

    // The barrier: after its first chunk the upload waits for the listing to come back. Were
    // the two run one after the other, the listing could not finish while the upload waits,
    // and the wait would run out.
    std::mutex m;
    std::condition_variable cv;
    bool listing_done = false;
    bool upload_held_until_listed = false;
    std::atomic<int> chunks{0};
    std::thread upload([&] {
        auto up = upload_file(*session, local("big"), remote("big"), [&](const ProgressUpdate&) {
            if (chunks.fetch_add(1) == 0) {
                std::unique_lock lock(m);
                upload_held_until_listed =
                    cv.wait_for(lock, std::chrono::seconds(20), [&] { return listing_done; });
            }
        });
        EXPECT_TRUE(up) << up.error();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (chunks.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool upload_started = chunks.load() > 0;
    auto listing = upload_started ? list_dir(*session, remote("listed"))
                                  : Result<RemoteListing>(std::unexpected("not asked"));
    {
        std::lock_guard lock(m);
        listing_done = true;
    }
    cv.notify_all();
    upload.join();
    ASSERT_TRUE(upload_started) << "the upload wrote no chunk within 20 s";
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(listing->size(), 1u);
    EXPECT_TRUE(upload_held_until_listed) << "the listing waited for the upload to finish";
    EXPECT_EQ(chunks.load(), 17);  // 16 chunks, then the finish

    std::vector<std::thread> workers;
    for (int i = 0; i < 6; ++i) {
        workers.emplace_back([&, i] {
            const std::string name = "p" + std::to_string(i);
            const std::string content = pattern_bytes(200000 + i * 70000).substr(i);
            write_file(local(name), content);
            EXPECT_TRUE(upload_file(*session, local(name), remote(name), [](auto&) {}));
            EXPECT_TRUE(download_file(*session, remote(name), local(name + ".back"), [](auto&) {}));
            EXPECT_EQ(read_file(local(name + ".back")), content);
            EXPECT_TRUE(list_dir(*session, remote_root().string()));
        });
    }
    for (auto& w : workers) {
        w.join();
    }
}

}  // namespace
}  // namespace tidewell::session
