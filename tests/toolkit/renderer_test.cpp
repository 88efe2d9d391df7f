/*
 * Tests of Renderer<TestMessage>: each test builds an element tree from the basic:: aggregates,
 * renders it into the renderer's root widget, then finds the Qt widgets it produced (InputWidget,
 * TextWidget, FileTable and so on) and drives them with events or grabs. Messages the widgets
 * raise reach the fixture's callback and collect in posted_ in order, so a test checks both what
 * was sent and whether the same widget survived a re-render. Calls run in a fixed order: render,
 * then show when layout, focus or painting matters, then look widgets up with only<W>().
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "tests/toolkit/qt_app.hpp"
#include "ui/elements/style.hpp"
#include "ui/toolkit/file_list_widget.hpp"
#include "ui/toolkit/renderer.hpp"
#include "ui/toolkit/widgets.hpp"

namespace tidewell::ui {
namespace {

// The toolkit knows no application; its tests raise messages of their own.
struct TestMessage {
    // Text of the message, the only thing compared and printed.
    std::string what;
    bool operator==(const TestMessage&) const = default;
};
// Found by argument-dependent lookup, so failed expectations on posted_ print each message's text.
void PrintTo(const TestMessage& message, std::ostream* out) {
    *out << '"' << message.what << '"';
}

using Element = basic::Element<TestMessage>;
using Column = basic::Column<TestMessage>;
using Row = basic::Row<TestMessage>;
using Button = basic::Button<TestMessage>;
using TextInput = basic::TextInput<TestMessage>;
using PickList = basic::PickList<TestMessage>;
using Scrollable = basic::Scrollable<TestMessage>;
using Container = basic::Container<TestMessage>;
using Stack = basic::Stack<TestMessage>;
using MouseArea = basic::MouseArea<TestMessage>;
using FileList = basic::FileList<TestMessage>;

// Fixes the message type of basic::keyed so tests can key elements without naming it.
Element keyed(std::string key, Element element) {
    return basic::keyed<TestMessage>(std::move(key), std::move(element));
}

// Shared by the input's on_change and by the tests, so an expected message is built exactly as the
// widget builds it.
TestMessage host_changed(std::string text) {
    return {"host changed to " + text};
}

// The value is the state the test owns; typing does not change it directly but posts host_changed
// with the new text.
TextInput host_input(std::string value) {
    return TextInput{.value = std::move(value),
                     .placeholder = "Host",
                     .on_change = [](std::string text) { return host_changed(std::move(text)); }};
}

class RendererTest : public ::testing::Test {
  protected:
    // Declared before renderer_ so the QApplication exists before any widget is made; members
    // initialise in declaration order.
    QApplication& app_ = testing::qt_app();
    std::vector<TestMessage> posted_;
    // Every message a widget raises is appended here, so tests compare the whole sequence.
    Renderer<TestMessage> renderer_{[this](TestMessage m) { posted_.push_back(std::move(m)); }};

    void render(const Element& root, AppTheme theme = AppTheme::Dark) {
        renderer_.render(root, theme);
    }
    template <class W>
    W* only() {
        auto found = renderer_.widget()->findChildren<W*>();
        EXPECT_EQ(found.size(), 1);
        return found.empty() ? nullptr : found.front();
    }
    void show(int width = 400, int height = 300) {
        // Resizing, showing, activating and processing events let layouts run and focus take hold
        // before geometry or focus is checked.
        renderer_.widget()->resize(width, height);
        renderer_.widget()->show();
        QApplication::setActiveWindow(renderer_.widget());
        QApplication::processEvents();
    }
};

// Typing "X" with the cursor at 1 turns "abc" into "aXbc"; the cursor then sits at 2, and the
// later render with that value must leave both the cursor and the focus where they are.
TEST_F(RendererTest, TypingIntoAnInputKeepsItsWidgetFocusAndCursorAcrossRenders) {
    render(Column{.children = {host_input("abc")}});
    show();
    auto* input = only<InputWidget>();
    input->setFocus();
    input->setCursorPosition(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "X");
    QApplication::sendEvent(input, &press);
    // ASSERT, because the re-render below uses the text this message reports.
    ASSERT_EQ(posted_, std::vector<TestMessage>{host_changed("aXbc")});

    render(Column{.children = {host_input("aXbc")}});
    EXPECT_EQ(only<InputWidget>(), input);
    EXPECT_TRUE(input->hasFocus());
    EXPECT_EQ(input->cursorPosition(), 2);

    // A value changed elsewhere replaces the text; the same widget shows it.
    render(Column{.children = {host_input("example.org")}});
    EXPECT_EQ(only<InputWidget>(), input);
    EXPECT_EQ(input->text(), "example.org");
}

// The keyed input moves from index 0 to index 1; the key lets it keep the widget whose pointer was
// taken before.
TEST_F(RendererTest, KeyedElementKeepsItsWidgetWhenSiblingsAppearBeforeIt) {
    render(Column{.children = {keyed("host", host_input("a"))}});
    auto* input = only<InputWidget>();
    render(
        Column{.children = {Text{.content = "Failed: refused"}, keyed("host", host_input("a"))}});
    EXPECT_EQ(only<InputWidget>(), input);
    EXPECT_EQ(only<TextWidget>()->text(), "Failed: refused");
}

// A Text at index 0 followed by an input at index 0: the text widget is gone and a new input
// stands in its place.
TEST_F(RendererTest, ElementOfAnotherKindReplacesTheWidget) {
    render(Column{.children = {Text{.content = "Connecting"}}});
    render(Column{.children = {host_input("")}});
    EXPECT_TRUE(renderer_.widget()->findChildren<TextWidget*>().empty());
    EXPECT_NE(only<InputWidget>(), nullptr);
}

// A replaced widget is deleted and the new one is often allocated at the freed address; each
// container must still place the new widget rather than take it for the one it had.
TEST_F(RendererTest, ReplacedChildIsLaidOutInEveryKindOfParent) {
    // Six element kinds, most filling both directions so the parent must give them a real size.
    const std::vector<std::function<Element()>> kinds = {
        [] { return Text{.content = "text", .width = fill()}; },
        [] { return Space{.width = fill(), .height = fill()}; },
        [] { return Rule{}; },
        [] {
            return Container{.content = Text{.content = "c"}, .width = fill(), .height = fill()};
        },
        [] { return Row{.children = {Text{.content = "r"}}, .width = fill(), .height = fill()}; },
        [] {
            return Column{.children = {Text{.content = "k"}}, .width = fill(), .height = fill()};
        },
    };
    // Four parents, each holding one replaceable child.
    const std::vector<std::pair<const char*, std::function<Element(Element)>>> parents = {
        {"row",
         [](Element child) {
             return Row{.children = {Text{.content = "left"}, std::move(child)},
                        .width = fill(),
                        .height = fill()};
         }},
        {"mouse area", [](Element child) { return MouseArea{.content = std::move(child)}; }},
        {"scrollable",
         [](Element child) {
             return Scrollable{.content = std::move(child), .width = fill(), .height = fill()};
         }},
        {"container",
         [](Element child) {
             return Container{.content = std::move(child), .width = fill(), .height = fill()};
         }},
    };
    // Shown once before the loop, so each render below changes a visible tree.
    show();
    // 4 parents × 6 × 6 kinds makes 144 replacements.
    for (const auto& [parent_name, parent] : parents) {
        for (const auto& before : kinds) {
            for (const auto& after : kinds) {
                render(parent(before()));
                // Lets pending layout requests run before the next render and before geometry is
                // read.
                QApplication::processEvents();
                render(parent(after()));
                QApplication::processEvents();
                // A widget left out of its parent's layout keeps Qt's default geometry of 100
                // by 30 at the origin; no visible widget may have it.
                QWidget* root = renderer_.widget();
                const auto all = root->findChildren<QWidget*>();
                for (QWidget* widget : all) {
                    // Hidden widgets, the root, scroll bars and their children are skipped: they
                    // are not placed by one of the parents under test.
                    if (!widget->isVisible() || qobject_cast<QScrollBar*>(widget) ||
                        widget->parentWidget() == nullptr ||
                        qobject_cast<QScrollBar*>(widget->parentWidget())) {
                        continue;
                    }
                    EXPECT_FALSE(widget->geometry() == QRect(0, 0, 100, 30))
                        << parent_name << ": " << widget->metaObject()->className();
                }
            }
        }
    }
}

// The second layer arrives after the stack is already shown.
TEST_F(RendererTest, LayerAddedToAShownStackCoversIt) {
    render(Stack{.layers = {Text{.content = "window"}}});
    show();
    render(Stack{.layers = {Text{.content = "window"},
                            Container{.content = Text{.content = "Drop files to upload"},
                                      .width = fill(),
                                      .height = fill()}}});
    QApplication::processEvents();
    auto* stack = only<StackWidget>();
    auto* overlay = only<ContainerWidget>();
    ASSERT_NE(overlay, nullptr);
    // The new layer fills the stack exactly.
    EXPECT_EQ(overlay->geometry(), stack->rect());
}

// The second button has no on_press, so clicking both posts only "connect" and exactly one of the
// two is enabled.
TEST_F(RendererTest, ButtonSendsItsMessageAndWithoutOneIsDisabled) {
    const TestMessage connect{"connect"};
    render(Row{.children = {Button{.content = Text{.content = "Connect"}, .on_press = connect},
                            Button{.content = Text{.content = " Upload"}}}});
    auto buttons = renderer_.widget()->findChildren<ButtonWidget*>();
    ASSERT_EQ(buttons.size(), 2);
    for (ButtonWidget* button : buttons) {
        button->click();
    }
    EXPECT_EQ(posted_, std::vector<TestMessage>{connect});
    // Adding the two bools gives 1 only when one is enabled and the other not.
    EXPECT_EQ(buttons[0]->isEnabled() + buttons[1]->isEnabled(), 1);
}

// The second render without masked reuses the same input pointer, so masking is switched on the
// existing widget both ways.
TEST_F(RendererTest, MaskedInputNeverShowsItsText) {
    render(TextInput{.value = "hunter2", .placeholder = "Password", .masked = true});
    auto* input = only<InputWidget>();
    EXPECT_EQ(input->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(input->displayText().contains("hunter2"));
    render(TextInput{.value = "hunter2", .placeholder = "Password"});
    EXPECT_EQ(input->displayText(), "hunter2");
}

// Expected names: an icon-only close button is named "Close", an explicit accessible_name gives
// "Up", an icon plus " Settings" gives "Settings", the input takes its placeholder and a text its
// content.
TEST_F(RendererTest, ControlsCarryAccessibleNames) {
    render(Column{.children = {
                      Button{.content = Icon{.kind = IconKind::Close, .size = 10},
                             .on_press = TestMessage{"close tab"}},
                      Button{.content = Icon{.kind = IconKind::ArrowLeft, .size = 12},
                             .on_press = TestMessage{"go up"},
                             .accessible_name = "Up"},
                      Button{.content = Row{.children = {Icon{.kind = IconKind::Gear},
                                                         Text{.content = " Settings"}}},
                             .on_press = TestMessage{"open settings"}},
                      host_input(""),
                      Text{.content = "Connected to example.org"},
                  }});
    // Reads the accessible name Qt reports for a widget.
    auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    std::vector<QString> names;
    for (ButtonWidget* button : renderer_.widget()->findChildren<ButtonWidget*>()) {
        names.push_back(name(button));
    }
    names.push_back(name(only<InputWidget>()));
    EXPECT_EQ(names, (std::vector<QString>{"Close", "Up", "Settings", "Host"}));
    auto texts = renderer_.widget()->findChildren<TextWidget*>();
    // Two texts: the " Settings" label inside the button and the status line, which is the last
    // one found.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(name(texts.back()), "Connected to example.org");
}

// "sta" typed into the search field must survive a render that still selects nothing; the choice
// itself is reported only as the index-mapped message.
TEST_F(RendererTest, SearchableDropDownKeepsTypedSearchTextAndReportsTheChoice) {
    auto pick = [](std::optional<std::size_t> selected) {
        return PickList{.options = {"prod", "staging"},
                        .selected = selected,
                        .on_select = [](std::size_t i) -> TestMessage {
                            return {i == 0 ? "select prod" : "select staging"};
                        },
                        .placeholder = "Saved connections...",
                        .searchable = true};
    };
    render(pick(std::nullopt));
    auto* combo = only<PickWidget>();
    combo->setEditText("sta");
    // Re-rendering with selected still empty must not clear the typed text.
    render(pick(std::nullopt));
    EXPECT_EQ(only<PickWidget>(), combo);
    EXPECT_EQ(combo->currentText(), "sta");
    // Emitting activated stands for the user picking option 1, which on_select maps to "select
    // staging".
    emit combo->activated(1);
    EXPECT_EQ(posted_, std::vector<TestMessage>{{"select staging"}});
}

TEST_F(RendererTest, ScrollPositionSurvivesRerender) {
    // A hundred texts two apart in a 100 px high scrollable, far taller than its view, so 200 is a
    // reachable position.
    auto list = [](std::string first) {
        Column column{.spacing = 2};
        column.children.push_back(Text{.content = std::move(first)});
        for (int i = 1; i < 100; ++i) {
            column.children.push_back(Text{.content = "line " + std::to_string(i)});
        }
        return Scrollable{.content = column, .height = px(100)};
    };
    render(list("first"));
    show();
    auto* scroll = only<ScrollWidget>();
    scroll->verticalScrollBar()->setValue(200);
    // Only the first text changes; the scroll widget is kept and its position must stay at 200.
    render(list("changed"));
    QApplication::processEvents();
    EXPECT_EQ(only<ScrollWidget>(), scroll);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 200);
}

// A right press at (2, 2) inside the area posts on_right_press.
TEST_F(RendererTest, MouseAreaReportsRightPresses) {
    const TestMessage right{"right press on row 3"};
    render(MouseArea{.content = Text{.content = "row"}, .on_right_press = right});
    auto* area = only<MouseAreaWidget>();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(area, &press);
    EXPECT_EQ(posted_, std::vector<TestMessage>{right});
}

// A list whose rows count how often they are produced.
struct CountedRows {
    // Shared pointers, so the copies of the row function held inside each rendered FileList update
    // the counters the test reads; calls counts rows produced, highest the largest index asked
    // for.
    std::shared_ptr<std::size_t> calls = std::make_shared<std::size_t>(0);
    std::shared_ptr<std::size_t> highest = std::make_shared<std::size_t>(0);

    // Columns share the width 4:1:1:2; row i is named prefix plus i, striped on even rows, and
    // presses report the row index.
    FileList list(std::size_t rows, std::string prefix) const {
        return FileList{
            .columns = {{.label = "Name ^", .portion = 4},
                        {.label = "Perms", .portion = 1, .cell_size = 11},
                        {.label = "Size", .portion = 1},
                        {.label = "Modified", .portion = 2, .cell_size = 11}},
            .row_count = rows,
            .row =
                [calls = calls, highest = highest, prefix](std::size_t i) {
                    ++*calls;
                    *highest = std::max(*highest, i);
                    return FileListRow{.icon = IconKind::File,
                                       .cells = {prefix + std::to_string(i), "rw-r--r--", "1.0 KB",
                                                 "2024-01-01 00:00"},
                                       .striped = i % 2 == 0};
                },
            .on_press = [](std::size_t i) -> TestMessage {
                return {"press on row " + std::to_string(i)};
            },
            .on_right_press = [](std::size_t i) -> TestMessage {
                return {"right press on row " + std::to_string(i)};
            },
        };
    }
};

// Checked at 420, 900 and 500 px wide, a wide width between two narrow ones so shrinking after
// growing is covered too.
TEST_F(RendererTest, NarrowFileListKeepsShortColumnsWholeAndTheHeaderOverThem) {
    CountedRows rows;
    FileList list = rows.list(300, "f");
    // The widest text each short column must show whole.
    list.columns[1].min_text = "rwxrwxrwx";
    list.columns[2].min_text = "1023.9 MB";
    list.columns[3].min_text = "2024-12-31 23:59";
    // Pixels column i's min_text needs in the font of that column's cell size.
    const auto needed = [&](std::size_t i) {
        return QFontMetrics(font_of_size(list.columns[i].cell_size))
            .horizontalAdvance(QString::fromStdString(list.columns[i].min_text));
    };
    render(list);
    // With 300 rows the list shows a scroll bar, which the columns leave room for.
    for (const int width : {420, 900, 500}) {
        show(width, 300);
        QApplication::processEvents();
        auto* table = only<FileTable>();
        auto* widget = only<FileListWidget>();
        // The viewport width, which leaves out the vertical scroll bar the 300 rows bring.
        const int total = table->viewport()->width();
        SCOPED_TRACE(width);
        int sum = 0;
        for (int i = 0; i < 4; ++i) {
            sum += table->columnWidth(i);
        }
        // The columns fill the viewport exactly, with no gap or overflow.
        EXPECT_EQ(sum, total);
        // Wide enough: the shares hold. Narrow: the short columns take what their texts need
        // from the name column, which keeps a quarter.
        EXPECT_GE(table->columnWidth(0), total / 4);
        // Only while the name column is above its quarter floor must the short columns have all
        // they need; once it sits at the floor nothing more can be taken from it.
        for (std::size_t i = 1; i < 4 && table->columnWidth(0) > total / 4; ++i) {
            EXPECT_GE(table->columnWidth(static_cast<int>(i)), needed(i)) << i;
        }
        if (width == 900) {
            // At 900 px the shares hold: 4 of 8 portions, so a 880 px viewport would give the name
            // column 440.
            EXPECT_EQ(table->columnWidth(0), total * 4 / 8);
        }
        // Each header button starts where its column starts.
        const auto buttons = widget->header()->findChildren<ButtonWidget*>();
        ASSERT_EQ(buttons.size(), 4);
        for (int i = 0; i < 4; ++i) {
            // Both positions are mapped into the list widget's coordinates, and a pixel of
            // rounding is allowed.
            const int button_x = buttons[i]->mapTo(widget, QPoint(0, 0)).x();
            const int column_x =
                table->viewport()->mapTo(widget, QPoint(table->columnViewportPosition(i), 0)).x();
            EXPECT_NEAR(button_x, column_x, 1) << i;
        }
    }
}

TEST_F(RendererTest, FileListRowsStartTheHeaderGapBelowTheHeader) {
    CountedRows rows;
    // Both a real gap and none.
    for (const float gap : {6.0f, 0.0f}) {
        FileList list = rows.list(10, "f");
        list.header_gap = gap;
        render(list);
        show(400, 300);
        auto* widget = only<FileListWidget>();
        auto* table = only<FileTable>();
        const QWidget* header = widget->header();
        const int header_bottom = header->mapTo(widget, QPoint(0, header->height())).y();
        // The table starts exactly the gap below the header's bottom edge.
        EXPECT_EQ(table->mapTo(widget, QPoint(0, 0)).y() - header_bottom, static_cast<int>(gap));
    }
}

// Wrapped texts keep the line height of every text, 1.3 times the size, and a word too long
// for the width breaks inside it rather than being cut off.
TEST_F(RendererTest, WrappedTextsTakeTheirLineHeightAndBreakLongWords) {
    // Size 20 times 1.3.
    const int line = 26;  // 20 * 1.3
    for (const std::string& content :
         {std::string("one two three four five six seven eight nine ten"), std::string(60, 'w')}) {
        SCOPED_TRACE(content);
        // max_width caps the column at 120 px, so both contents need several lines.
        render(Column{.children = {Text{.content = content, .size = 20, .wrap = true}},
                      .max_width = 120});
        show(400, 400);
        auto* text = only<TextWidget>();
        ASSERT_NE(text, nullptr);
        EXPECT_LE(text->width(), 120);
        // With 26 px lines the needed height must pass 52 (more than two lines), be a whole number
        // of lines, and fit in the height given.
        const int needed = text->heightForWidth(text->width());
        EXPECT_GT(needed, 2 * line) << "three lines at least";
        EXPECT_EQ(needed % line, 0) << needed;
        EXPECT_GE(text->height(), needed) << "shown whole";
    }
}

TEST_F(RendererTest, HundredThousandRowFileListProducesOnlyTheRowsOnScreen) {
    CountedRows rows;
    // A hundred thousand rows; only the rows painted should be produced.
    render(rows.list(100'000, "file_"));
    show(500, 400);
    auto* table = only<FileTable>();
    // Grabbing paints the widget, which makes the view ask for the rows it shows.
    renderer_.widget()->grab();
    EXPECT_GT(*rows.calls, 0u);
    // Fewer than 200 calls means rows off screen were never produced.
    EXPECT_LT(*rows.calls, 200u);

    *rows.calls = 0;
    // Scrolling to the end must produce the last row, index 99999.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
    renderer_.widget()->grab();
    EXPECT_EQ(*rows.highest, 99'999u);
    EXPECT_LT(*rows.calls, 200u);

    // The next frame's list replaces the rows in place: same widget, same scroll position.
    const int scrolled = table->verticalScrollBar()->value();
    *rows.calls = 0;
    // New rows under the same widget; the view keeps its scroll position and asks again only for
    // what it shows.
    render(rows.list(100'000, "renamed_"));
    renderer_.widget()->grab();
    EXPECT_EQ(only<FileTable>(), table);
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_LT(*rows.calls, 200u);
    // The model reads row 99999 from the new row function, so it shows the new prefix.
    EXPECT_EQ(table->model()->data(table->model()->index(99'999, 0)).toString(), "renamed_99999");
}

TEST_F(RendererTest, FileRowsReportPressesByPositionAndExposeTheirCells) {
    CountedRows rows;
    render(rows.list(50, "f"));
    show(500, 400);
    auto* table = only<FileTable>();
    // Two pixels below the top of row 3.
    const int y = table->rowViewportPosition(3) + 2;
    for (auto button : {Qt::LeftButton, Qt::RightButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, y), QPointF(20, y), button, button,
                          Qt::NoModifier);
        // Presses go to the viewport, where the table receives mouse input.
        QApplication::sendEvent(table->viewport(), &press);
    }
    EXPECT_EQ(posted_, (std::vector<TestMessage>{{"press on row 3"}, {"right press on row 3"}}));
    // Cell (3, 0) of the table's accessible interface carries the name column's text, "f3".
    QAccessibleInterface* cell =
        QAccessible::queryAccessibleInterface(table)->tableInterface()->cellAt(3, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), "f3");
}

// Every icon kind in the light theme must draw in the text colour of a standard button.
TEST_F(RendererTest, EveryIconDrawsInTheTextColourOfItsButton) {
    const ExtendedPalette palette = extended_palette(AppTheme::Light);
    const QColor ink = to_qcolor(*button_look(ButtonStyle::Standard, {}, palette).text);
    for (int i = 0; i < ICON_KIND_COUNT; ++i) {
        render(Button{.content = Icon{.kind = static_cast<IconKind>(i), .size = 24},
                      .on_press = TestMessage{"open settings"},
                      .padding = 4},
               AppTheme::Light);
        const QImage image = only<IconWidget>()->grab().toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts as ink when its three channel differences sum to under 60.
                inked += std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                             std::abs(c.blue() - ink.blue()) <
                         60;
            }
        }
        // More than 12 such pixels means the icon drew in that colour and not in another.
        EXPECT_GT(inked, 12) << "icon " << i;
    }
}

// Each focusable control, in every theme, must show a ring of the focus colour that contrasts at
// least 3:1 with what lay there before.
TEST_F(RendererTest, FocusedControlsDrawARingInEveryTheme) {
    const Element controls =
        Column{.children = {Button{.content = Text{.content = "Connect"},
                                   .on_press = TestMessage{"connect"},
                                   .padding = Padding{6, 12}},
                            host_input("example.org"),
                            PickList{.options = {"Password", "Key File"},
                                     .selected = 0,
                                     .on_select = [](std::size_t) { return TestMessage{"auth"}; },
                                     .accessible_name = "Auth"}},
               .spacing = 8,
               .padding = Padding{8}};
    render(controls);
    show();
    auto* button = only<ButtonWidget>();
    const std::vector<QWidget*> widgets{button, only<InputWidget>(), only<PickWidget>()};
    // The two outermost pixels of the left edge, half-way down, where the ring runs.
    const auto edge = [](QWidget* widget) {
        QApplication::processEvents();
        const QImage image = widget->grab().toImage();
        return std::array{image.pixelColor(0, widget->height() / 2),
                          image.pixelColor(1, widget->height() / 2)};
    };
    // Opaque toolkit colour from a QColor, for the contrast measure.
    const auto as_color = [](QColor c) {
        return Color{static_cast<float>(c.redF()), static_cast<float>(c.greenF()),
                     static_cast<float>(c.blueF()), 1};
    };
    for (int i = 0; i < APP_THEME_COUNT; ++i) {
        const auto theme = static_cast<AppTheme>(i);
        render(controls, theme);
        const ExtendedPalette palette = extended_palette(theme);
        for (QWidget* widget : widgets) {
            SCOPED_TRACE(std::string(theme_display_name(theme)) + ", " +
                         widget->metaObject()->className());
            // Focus moves to the root first, so each control starts unfocused and before shows no
            // ring.
            renderer_.widget()->setFocus();
            const auto before = edge(widget);
            widget->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(widget->hasFocus());
            const auto after = edge(widget);
            std::optional<Color> text;
            // For the button the ring depends on its text colour, hovered or not; other controls
            // pass none.
            if (widget == button) {
                text =
                    button_look(ButtonStyle::Standard, {.hovered = button->underMouse()}, palette)
                        .text;
            }
            const QColor ring = to_qcolor(focus_ring(text, palette));
            float change = 0;
            for (std::size_t x = 0; x < after.size(); ++x) {
                // Both edge pixels must be within 6 of the ring colour, summed over channels.
                EXPECT_LE(std::abs(after[x].red() - ring.red()) +
                              std::abs(after[x].green() - ring.green()) +
                              std::abs(after[x].blue() - ring.blue()),
                          6)
                    << "pixel " << x << ": " << after[x].name().toStdString() << ", ring "
                    << ring.name().toStdString();
                // The larger contrast of the two pixels against what they showed before focus.
                change = std::max(change,
                                  theme_detail::contrast(as_color(before[x]), as_color(after[x])));
            }
            // At least a line of the ring all round differs from what it covers by 3:1.
            EXPECT_GE(change, 3.0f);
        }
    }
}

}  // namespace
}  // namespace tidewell::ui
