// A delete dialog names its files when it opens: a re-list that lands while it is open (here
// the one after an upload finishes) moves the rows but not what the dialog deletes.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "tests/e2e/journey.hpp"
#include "tests/e2e/server_posix.hpp"

namespace tidewell::e2e {
namespace {

// The server sits behind a link of its own, which the test slows down and speeds up again.
class NamedDeleteJourney : public Journey {
  protected:
    Server::Options server_options() const override {
        Server::Options options;
        options.own_network = true;
        return options;
    }
};

TEST_F(NamedDeleteJourney, ADeleteConfirmedAfterARelistRemovesTheNamedFileOnly) {
    desktop_.skip_welcome();
    Program& p = start_program();
    connect_with_key(p);
    ASSERT_TRUE(p.wait_for_text(connected_text()));
    ASSERT_TRUE(p.wait_for_row(Side::Remote, "readme.txt"));
    const auto remote = server_->home();
    const auto uploaded = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(remote / "big.bin", error);
        return error ? std::uintmax_t{0} : size;
    };

    // Over a link slowed to 1 Mbit/s the upload takes about half a minute, so it is still
    // running when the dialog opens; sparse, so it costs no disk space here.
    auto slowed = server_->peer().netns->limit_rate("1mbit");
    ASSERT_TRUE(slowed) << slowed.error();
    constexpr std::uintmax_t size = std::uintmax_t{4} << 20;
    const auto big = desktop_.home() / "big.bin";
    write_text(big, "");
    std::filesystem::resize_file(big, size);
    p.drop({big});
    ASSERT_TRUE(p.wait_until([&] { return p.tab().transferring && uploaded() > 0; }))
        << "the upload never got under way";

    p.click_row(Side::Remote, "notes.md");
    p.press(Qt::Key_F8);
    ASSERT_TRUE(p.wait_for_text("Delete \"notes.md\"?"))
        << ::testing::PrintToString(p.visible_texts());
    ASSERT_TRUE(p.tab().transferring) << "the upload ended before the dialog opened";
    ASSERT_LT(uploaded(), size);

    // The link is fast again: the upload ends and the folder is listed again under the open
    // dialog, "big.bin" now where "notes.md" was.
    auto lifted = server_->peer().netns->lift_rate_limit();
    ASSERT_TRUE(lifted) << lifted.error();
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
    EXPECT_EQ(uploaded(), size);
    EXPECT_TRUE(std::filesystem::exists(remote / "readme.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(remote / "docs"));
}

}  // namespace
}  // namespace tidewell::e2e
