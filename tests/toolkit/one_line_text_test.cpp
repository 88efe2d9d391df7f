#include <gtest/gtest.h>

#include <QLabel>
#include <QTableView>

#include <string>

#include "tests/toolkit/qt_app.hpp"
#include "ui/toolkit/file_list_widget.hpp"
#include "ui/toolkit/one_line_text.hpp"
#include "ui/toolkit/renderer.hpp"
#include "ui/toolkit/widgets.hpp"

namespace tidewell::ui {
namespace {

struct Escape {
    QString text;
    QString shown;
};

TEST(OneLineText, ControlCharactersAreShownAsEscapes) {
    const Escape cases[] = {
        {"plain name.txt", "plain name.txt"},
        {"two\nlines", "two\\nlines"},
        {"cr\r\n", "cr\\r\\n"},
        {"tab\there", "tab\\there"},
        {"\x1b[31mred", "\\x1B[31mred"},
        {QString("nul") + QChar(0) + "byte", "nul\\x00byte"},
        {"del\x7f", "del\\x7F"},
        {QString("next") + QChar(0x85) + "line", "next\\x85line"},
        {QString("line") + QChar(0x2028) + "sep", "line\\u2028sep"},
        {QString("para") + QChar(0x2029), "para\\u2029"},
        // Bidirectional controls: each end of both ranges, and the override a name uses to
        // draw "photo\u202Egpj.exe" as "photoexe.jpg".
        {QString("photo") + QChar(0x202E) + "gpj.exe", "photo\\u202Egpj.exe"},
        {QString(QChar(0x202A)) + "a" + QChar(0x202C), "\\u202Aa\\u202C"},
        {QString(QChar(0x2066)) + "b" + QChar(0x2069), "\\u2066b\\u2069"},
        {QString(QChar(0x2067)) + QChar(0x2068), "\\u2067\\u2068"},
        {QString(QChar(0x202D)) + QChar(0x202B), "\\u202D\\u202B"},
        // Neighbours of the ranges are printable marks or spaces and stay as they are.
        {QString("x") + QChar(0x2029) + QChar(0x202F) + QChar(0x2065) + QChar(0x206A),
         QString("x\\u2029") + QChar(0x202F) + QChar(0x2065) + QChar(0x206A)},
        {"ümlaut ✓ 名前", "ümlaut ✓ 名前"},
        {"back\\nslash", "back\\nslash"},  // already printable: unchanged
    };
    for (const Escape& c : cases) {
        EXPECT_EQ(one_line(c.text), c.shown) << c.text.toStdString();
    }
    EXPECT_EQ(one_line("out\nput\x1b", true), "out\nput\\x1B");
}

struct Message {
    bool operator==(const Message&) const = default;
};

// A name or message holding a line break draws on one line, whole, in a text of one line and
// in a file row; a text that wraps keeps its line breaks.
TEST(OneLineText, TextsAndFileRowsShowControlCharactersEscaped) {
    testing::qt_app();
    Renderer<Message> renderer([](Message) {});
    const std::string name = "evil\nname.txt";
    renderer.render(
        basic::Column<Message>{
            .children = {Text{.content = "Renamed " + name},
                         Text{.content = "line one\nline two", .wrap = true},
                         basic::FileList<Message>{
                             .columns = {{.label = "Name"}},
                             .row_count = 1,
                             .row = [&](std::size_t) { return FileListRow{.cells = {name}}; },
                         }}},
        AppTheme::Dark);
    std::vector<QString> texts;
    for (auto* text : renderer.widget()->findChildren<TextWidget*>()) {
        texts.push_back(text->text());
    }
    EXPECT_NE(std::ranges::find(texts, "Renamed evil\\nname.txt"), texts.end());
    EXPECT_NE(std::ranges::find(texts, "line one\nline two"), texts.end());
    auto* table = renderer.widget()->findChild<FileTable*>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "evil\\nname.txt");

    // One line high: the single-line text asks for no more room than a plain one.
    TextWidget* single = nullptr;
    for (auto* text : renderer.widget()->findChildren<TextWidget*>()) {
        if (text->text().startsWith("Renamed")) {
            single = text;
        }
    }
    ASSERT_NE(single, nullptr);
    const int height = single->sizeHint().height();
    renderer.render(basic::Column<Message>{.children = {Text{.content = "Renamed plain"}}},
                    AppTheme::Dark);
    auto* plain = renderer.widget()->findChild<TextWidget*>();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->sizeHint().height(), height);
}

}  // namespace
}  // namespace tidewell::ui
