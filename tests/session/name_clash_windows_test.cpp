// Two remote names that differ only in letter case are one file on Windows: a download or a
// move of both would overwrite one copy with the other (and a move would then delete both
// sources), so it fails before anything moves, naming both.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/session/transfer_files.hpp"
#include "core/session/transfer_job.hpp"

namespace tidewell::session {
namespace {

struct JobCase {
    const char* name;
    TransferKind kind;
    std::vector<TransferItem> items;
    std::string error;  // empty: no clash, so the job goes on to the (missing) session
};

void PrintTo(const JobCase& c, std::ostream* out) {
    *out << c.name;
}

class NameClashJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(NameClashJob, FailsBeforeTouchingTheSession) {
    const JobCase& c = GetParam();
    std::vector<TransferEvent> events;
    // No session: a job that got past the check would fail with "SFTP session closed".
    run_transfer_job(nullptr, c.items, c.kind, c.items.size(),
                     [&](TransferEvent e) { events.push_back(std::move(e)); });
    ASSERT_EQ(events.size(), 1u) << "no progress before the one final event";
    const auto* failed = std::get_if<TransferEvent::Failed>(&events[0].value);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->error, c.error.empty() ? "SFTP session closed" : c.error);
}

const std::string local = "C:\\Users\\me\\Downloads\\";

INSTANTIATE_TEST_SUITE_P(
    Rows, NameClashJob,
    ::testing::Values(
        JobCase{
            "download",
            TransferKind::Download,
            {{local + "Readme", "/srv/Readme", false}, {local + "README", "/srv/README", false}},
            "\"/srv/Readme\" and \"/srv/README\" would be the same local file"},
        JobCase{"move_to_local_of_a_folder_and_a_file",
                TransferKind::MoveToLocal,
                {{local + "a", "/srv/a", false},
                 {local + "Docs", "/srv/Docs", true},
                 {local + "DOCS", "/srv/DOCS", false}},
                "\"/srv/Docs\" and \"/srv/DOCS\" would be the same local file"},
        JobCase{"accented_capitals",
                TransferKind::Download,
                {{local + "caf\xC3\xA9", "/srv/caf\xC3\xA9", false},
                 {local + "CAF\xC3\x89", "/srv/CAF\xC3\x89", false}},
                "\"/srv/caf\xC3\xA9\" and \"/srv/CAF\xC3\x89\" would be the same local file"},
        JobCase{"distinct_names",
                TransferKind::MoveToLocal,
                {{local + "a", "/srv/a", false}, {local + "b", "/srv/b", false}},
                ""},
        // An upload goes to the server, whose names keep their case.
        JobCase{"upload",
                TransferKind::Upload,
                {{local + "x", "/srv/Readme", false}, {local + "y", "/srv/README", false}},
                ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Inside a folder being downloaded, the listing's names are checked the same way before any
// of its files is written.
TEST(NameClashListing, NamesBothOfTheFirstPair) {
    const std::vector<std::string> names{"notes", "Readme", "x", "README", "readme"};
    auto clash = local_name_clash(names, names);
    ASSERT_TRUE(clash);
    EXPECT_EQ(*clash, "\"Readme\" and \"README\" would be the same local file");
    const std::vector<std::string> distinct{"a", "b",
                                            "stra\xC3\x9F"
                                            "e",
                                            "STRASSE"};
    EXPECT_FALSE(local_name_clash(distinct, distinct));
}

}  // namespace
}  // namespace tidewell::session
