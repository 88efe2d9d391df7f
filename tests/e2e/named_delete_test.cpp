// A delete dialog names its files when it opens: a re-list that lands while it is open (here
// the one after an upload finishes) moves the rows but not what the dialog deletes.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/journey.hpp"

namespace tidewell::e2e {
namespace {

using NamedDeleteJourney = Journey;

TEST_F(NamedDeleteJourney, ADeleteConfirmedAfterARelistRemovesTheNamedFileOnly) {
    desktop_.skip_welcome();
    Program& p = start_program();
    connect_with_key(p);
    ASSERT_TRUE(p.wait_for_text(connected_text()));
    ASSERT_TRUE(p.wait_for_row(Side::Remote, "readme.txt"));
    const auto remote = server_->home();

    // Large enough that the upload is still running when the dialog opens; sparse, so it
    // costs no disk space here.
    const auto big = desktop_.home() / "big.bin";
    write_text(big, "");
    std::filesystem::resize_file(big, std::uintmax_t{384} << 20);
    p.drop({big});
    ASSERT_TRUE(p.wait_until([&] { return p.tab().transferring; }));

    p.click_row(Side::Remote, "notes.md");
    p.press(Qt::Key_F8);
    ASSERT_TRUE(p.wait_for_text("Delete \"notes.md\"?"))
        << ::testing::PrintToString(p.visible_texts());
    ASSERT_TRUE(p.tab().transferring) << "the upload ended before the dialog opened";

    // The upload ends and the folder is listed again under the open dialog: "big.bin" now
    // sits where "notes.md" was.
    ASSERT_TRUE(p.wait_until([&] {
        return p.row_names(Side::Remote) ==
               std::vector<std::string>{"..", "docs", "empty", "big.bin", "notes.md", "readme.txt"};
    })) << ::testing::PrintToString(p.row_names(Side::Remote));
    ASSERT_TRUE(p.shows_text("Delete \"notes.md\"?"));

    p.click("Delete");
    ASSERT_TRUE(p.wait_until([&] {
        return p.row_names(Side::Remote) ==
               std::vector<std::string>{"..", "docs", "empty", "big.bin", "readme.txt"};
    })) << ::testing::PrintToString(p.row_names(Side::Remote));
    EXPECT_FALSE(std::filesystem::exists(remote / "notes.md"));
    EXPECT_EQ(std::filesystem::file_size(remote / "big.bin"), std::uintmax_t{384} << 20);
    EXPECT_TRUE(std::filesystem::exists(remote / "readme.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(remote / "docs"));
}

}  // namespace
}  // namespace tidewell::e2e
