/*
 * Drives the started program's window the way a user would, for end-to-end journeys. Helpers in
 * the anonymous namespace decide whether a widget can be seen and pressed at a point, then send
 * mouse and key input through the window handle, so Qt's own focus, grabs and double-click
 * detection apply. Program holds the running program; most actions call settle() before and after,
 * so renders and the layout requests they post finish, and wait_until polls a condition with
 * settle() between checks. Lookups match accessible names, button texts or placeholders and keep
 * the last match, and a Side limits them to the column of that pane's table.
 */
#include "tests/e2e/harness.hpp"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ui/start/running_program.hpp"

namespace tidewell::e2e {

namespace {

// Disabled widgets fail this, so lookups that use it never return a button that cannot be pressed.
bool visible(QWidget* widget, QWidget* window) {
    return widget->isVisibleTo(window) && widget->isEnabled();
}

// The accessible name wins over a button's text; any other widget without one gets an empty name.
QString name_of(QWidget* widget) {
    if (!widget->accessibleName().isEmpty()) {
        return widget->accessibleName();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    return {};
}

// The topmost shown widget at `at` (in `parent`'s coordinates) among `parent`'s descendants,
// by stacking order; unlike QWidget::childAt it counts widgets that let the mouse through
// (text, icons), since they still cover what lies below them.
QWidget* topmost_at(QWidget* parent, QPoint at) {
    const QObjectList& children = parent->children();
    // Qt keeps children in stacking order, so walking backwards meets the uppermost sibling first,
    // and the first one containing the point decides.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (child == nullptr || child->isWindow() || !child->isVisible() ||
            !child->geometry().contains(at)) {
            continue;
        }
        // The point moves into the child's coordinates; the deepest hit wins, or the child itself
        // when none of its own children covers the point.
        QWidget* deeper = topmost_at(child, at - child->pos());
        return deeper != nullptr ? deeper : child;
    }
    return nullptr;
}

// Why `widget` cannot be seen and pressed at `local`, or nothing when it can: it is hidden,
// clipped there (scrolled away, squeezed out of its parent), outside the window, or covered
// by another widget. A click and a look at the screen both go by this.
std::optional<std::string> unreachable_at(QWidget* widget, QPoint local) {
    QWidget* window = widget->window();
    if (!widget->isVisible()) {
        return "is not on screen";
    }
    // visibleRegion leaves out parts clipped by ancestors, so a row scrolled out of its viewport
    // stops here.
    if (!widget->visibleRegion().contains(local)) {
        return "is clipped or scrolled away at its centre";
    }
    const QPoint at = widget->mapTo(window, local);
    if (!window->rect().contains(at)) {
        return "lies outside the window";
    }
    // topmost_at also sees mouse-transparent widgets, so a label lying over the widget counts as
    // cover, while the widget's own children (a button's text) pass the ancestor test.
    QWidget* top = topmost_at(window, at);
    if (top != widget && !widget->isAncestorOf(top)) {
        return std::string("is covered by a ") +
               (top ? top->metaObject()->className() : "nothing") + " at its centre";
    }
    // What the mouse reaches there: the widget itself, or for one that lets the mouse through
    // (a text on a button), what holds it.
    QWidget* hit = window->childAt(at);
    // childAt skips mouse-transparent widgets, so a transparent widget is still accepted when the
    // hit is nothing or one of its own ancestors, which then takes the press.
    if (hit != widget && !widget->isAncestorOf(hit) &&
        !(widget->testAttribute(Qt::WA_TransparentForMouseEvents) &&
          (hit == nullptr || hit->isAncestorOf(widget)))) {
        return std::string("is covered by a ") +
               (hit ? hit->metaObject()->className() : "nothing") + " at its centre";
    }
    return std::nullopt;
}

// Only the centre is probed, so a widget half clipped at its centre counts as unreachable.
bool reachable(QWidget* widget) {
    return !unreachable_at(widget, widget->rect().center());
}

// Where a user points to press `widget`: the centre of its on-screen box, in its window. A
// widget that cannot be reached there fails the journey instead of being pressed anyway.
QPoint reachable_centre(QWidget* widget, QPoint local) {
    // The message reads, for example: QPushButton "Apply" is covered by a QLabel at its centre.
    if (auto why = unreachable_at(widget, local)) {
        throw std::runtime_error(widget->metaObject()->className() + std::string(" \"") +
                                 name_of(widget).toStdString() + "\" " + *why);
    }
    // Window coordinates, since every event goes to the window handle, not to the widget.
    return widget->mapTo(widget->window(), local);
}

// Mouse input as the platform delivers it: through the window, to whatever lies at the
// position, with Qt's own click focus, grabs and double-click detection.
void mouse(QTest::MouseAction action, QWidget* widget, QPoint local, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers) {
    const QPoint at = reachable_centre(widget, local);
    // Whatever lies at that point receives the event, exactly as under a real pointer; the check
    // above ensures this is the widget or one of its children.
    QTest::mouseEvent(action, widget->window()->windowHandle(), button, modifiers, at);
}

// Key input as the platform delivers it: to the focused widget of the window.
void key(QWidget* window, Qt::Key code, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
    // QTest::Click sends a press and then a release to the window's focused widget.
    QTest::sendKeyEvent(QTest::Click, window->windowHandle(), code, text, modifiers);
}

void type_text(QWidget* window, const QString& text) {
    for (const QChar c : text) {
        // Non-ASCII characters go out as Key_unknown carrying their text, so a line edit still
        // inserts them; ASCII ones also get their real key code.
        const bool ascii = c.unicode() < 0x80;
        const Qt::Key code =
            ascii ? QTest::asciiToKey(static_cast<char>(c.unicode())) : Qt::Key_unknown;
        key(window, code, Qt::NoModifier, QString(c));
    }
}

}  // namespace

// ---- Files ----------------------------------------------------------------------------------

std::string read_text(const std::filesystem::path& path) {
    // Binary mode keeps line breaks byte for byte; a file that cannot be opened reads as empty.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    // Missing parent folders are made first, so a journey can write deep into a fresh tree; trunc
    // replaces any earlier content.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

bool same_path(const std::string& shown, const std::filesystem::path& expected) {
    // Compared lexically only: "/h/outer/inner/.." equals "/h/outer", but links are not followed.
    return std::filesystem::path(shown).lexically_normal() == expected.lexically_normal();
}

// Counts line breaks, so "a\nb" has 1 line, and a last line without one is not counted.
std::size_t line_count(const std::filesystem::path& path) {
    std::size_t lines = 0;
    for (char c : read_text(path)) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// ---- Desktop --------------------------------------------------------------------------------

void Desktop::skip_welcome() const {
    // Writes the settings file before the program starts, replacing any earlier one.
    write_text(config_dir() / "settings.json",
               "{\n  \"theme\": \"Dark\",\n  \"install_mode\": \"Portable\"\n}");
}

// ---- Program --------------------------------------------------------------------------------

Program::Program() : running_(start::start_program()) {
    // The window is shown and made active so that key events sent to its handle reach its focused
    // widget.
    window_ = running_.window.get();
    window_->show();
    window_->activateWindow();
    QApplication::setActiveWindow(window_);
    settle();
}

Program::~Program() {
    // The runtime first: its destructor stops results from reaching the window.
    running_.runtime.reset();
    // Destroying the window after the runtime means no result can arrive for a window that is
    // gone.
    running_.window.reset();
    // Handles events left queued by the two teardowns before the next journey starts.
    QCoreApplication::processEvents();
}

const app::App& Program::app() const {
    return window_->app();
}
const app::Tab& Program::tab() const {
    return app().tabs.at(app().active_tab);
}

void Program::settle() {
    // Three rounds, because a result that arrives can render, and the render can post further
    // events; each round allows up to 20 ms of processing before calling flush.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window_->flush();
    }
    // Widgets made by the last render are laid out by posted requests.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The condition is tested before the deadline check, so it is tested at least once even with a
// zero timeout, and it still succeeds when it becomes true right at the deadline.
bool Program::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        settle();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // qWait keeps processing events during the 10 ms pause between polls.
        QTest::qWait(10);
    }
}

// Only labels, buttons and line edits are read, in findChildren order rather than screen order;
// texts that are covered or scrolled away are left out.
std::vector<std::string> Program::visible_texts() {
    std::vector<std::string> texts;
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window_) || !reachable(widget)) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            texts.push_back(label->text().toStdString());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            texts.push_back(button->text().toStdString());
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            texts.push_back(edit->text().toStdString());
        }
    }
    return texts;
}

// Collects labels starting with prefix and orders them by the window y of their top edges; the
// journeys read the log panel this way.
std::vector<std::string> Program::texts_top_down(const std::string& prefix) {
    std::vector<std::pair<int, std::string>> found;
    for (auto* label : window_->findChildren<QLabel*>()) {
        const std::string text = label->text().toStdString();
        if (label->isVisibleTo(window_) && reachable(label) && text.starts_with(prefix)) {
            found.emplace_back(label->mapTo(window_, QPoint(0, 0)).y(), text);
        }
    }
    // A stable sort keeps findChildren order for labels on the same line.
    std::ranges::stable_sort(found, {}, &std::pair<int, std::string>::first);
    std::vector<std::string> texts;
    for (auto& [y, text] : found) {
        texts.push_back(std::move(text));
    }
    return texts;
}

bool Program::shows_text(const std::string& text) {
    for (std::string shown : visible_texts()) {
        // Command output keeps its final line break; the screen does not show it.
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == ' ')) {
            shown.pop_back();
        }
        if (shown == text) {
            return true;
        }
    }
    return false;
}

bool Program::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) {
    return wait_until([&] { return shows_text(text); }, timeout);
}

std::optional<std::string> Program::wait_for_prefix(const std::string& prefix,
                                                    std::chrono::milliseconds timeout) {
    // The first visible text with the prefix, or nullopt when none appears before the timeout;
    // wait_until's own result is not needed because found tells.
    std::optional<std::string> found;
    wait_until(
        [&] {
            for (const std::string& shown : visible_texts()) {
                if (shown.starts_with(prefix)) {
                    found = shown;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// A widget belongs to a pane when its horizontal centre lies within the table's left and right
// edges: with the table at x 0 to 400, a filter box centred at x 200 is in it.
bool Program::in_pane(QWidget* widget, Side side) {
    QTableView* list = table(side);
    // With no visible table there is no pane, so every side-restricted lookup then finds nothing.
    if (list == nullptr) {
        return false;
    }
    // The pane is the column whose bottom holds the list: the same horizontal band.
    const int left = list->mapTo(window_, QPoint(0, 0)).x();
    const int right = left + list->width();
    const int x = widget->mapTo(window_, QPoint(widget->width() / 2, 0)).x();
    return x >= left && x <= right;
}

// Both names are trimmed, so " Size ^ " matches "Size ^"; the side filter applies only when a side
// is given.
QAbstractButton* Program::button(const std::string& name, std::optional<Side> side) {
    const QString wanted = QString::fromStdString(name);
    QAbstractButton* last = nullptr;
    for (auto* candidate : window_->findChildren<QAbstractButton*>()) {
        if (!visible(candidate, window_) || name_of(candidate).trimmed() != wanted.trimmed()) {
            continue;
        }
        if (side && !in_pane(candidate, *side)) {
            continue;
        }
        // Later widgets are drawn above earlier ones: a dialog's button wins over the page's.
        last = candidate;
    }
    return last;
}

// Unlike button and input, this neither trims names nor requires the widget to be enabled; a line
// edit also matches by its placeholder.
QWidget* Program::widget(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    QWidget* last = nullptr;
    for (auto* candidate : window_->findChildren<QWidget*>()) {
        if (!candidate->isVisibleTo(window_)) {
            continue;
        }
        auto* edit = qobject_cast<QLineEdit*>(candidate);
        if (name_of(candidate) == wanted || (edit && edit->placeholderText() == wanted)) {
            last = candidate;
        }
    }
    return last;
}

QLineEdit* Program::input(const std::string& name, std::optional<Side> side) {
    const QString wanted = QString::fromStdString(name);
    QLineEdit* last = nullptr;
    for (auto* candidate : window_->findChildren<QLineEdit*>()) {
        if (!visible(candidate, window_)) {
            continue;
        }
        QWidget* named = candidate;
        // A line edit inside an editable drop-down answers to the drop-down's accessible name.
        if (auto* combo = qobject_cast<QComboBox*>(candidate->parentWidget())) {
            named = combo;
        }
        if (name_of(named) != wanted && candidate->placeholderText() != wanted) {
            continue;
        }
        if (side && !in_pane(candidate, *side)) {
            continue;
        }
        last = candidate;
    }
    return last;
}

// Fails when no enabled button has the name, and through reachable_centre when the button is
// covered or clipped at its centre.
void Program::click(const std::string& name, std::optional<Side> side) {
    settle();
    QAbstractButton* target = button(name, side);
    if (target == nullptr) {
        throw std::runtime_error("no enabled button \"" + name + "\" on screen");
    }
    mouse(QTest::MouseClick, target, target->rect().center(), Qt::LeftButton, Qt::NoModifier);
    settle();
}

void Program::scroll_to(const std::string& name) {
    settle();
    QAbstractButton* target = button(name);
    if (target == nullptr) {
        throw std::runtime_error("no enabled button \"" + name + "\" on screen");
    }
    // The nearest ancestor that scrolls; the search stops at the first one found.
    QAbstractScrollArea* area = nullptr;
    for (QWidget* w = target->parentWidget(); w != nullptr && area == nullptr;
         w = w->parentWidget()) {
        area = qobject_cast<QAbstractScrollArea*>(w);
    }
    if (area == nullptr) {
        throw std::runtime_error("\"" + name + "\" is in nothing that scrolls");
    }
    // Wheel turns near the area's left edge, clear of the fields (a drop-down would take the
    // turn for itself), to the widget there, as the mouse sends them.
    for (int turn = 0; turn < 50; ++turn) {
        // Up to 50 turns, each scrolling down; scrolling ends once the button's centre shows, and
        // a button that never shows fails the journey.
        if (target->visibleRegion().contains(target->rect().center())) {
            return;
        }
        QWidget* viewport = area->viewport();
        const QPoint at = viewport->mapTo(window_, QPoint(10, viewport->height() / 2));
        QWidget* under = window_->childAt(at);
        // The turn must land in the viewport or in something inside it, or it would scroll
        // whatever covers the area.
        if (under == nullptr || (under != viewport && !viewport->isAncestorOf(under))) {
            throw std::runtime_error("the area around \"" + name + "\" is covered");
        }
        const QPointF local = under->mapFrom(window_, at);
        // An angle delta of -120 on y is one wheel notch, scrolling down.
        QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Marked as coming from the platform: only such wheel events travel up to the parent
        // that scrolls.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // notify delivers it through the application, so event filters and propagation up the
        // parents work as for real input.
        QApplication::instance()->notify(under, &wheel);
        settle();
    }
    throw std::runtime_error("scrolling does not bring \"" + name + "\" into view");
}

void Program::click_tab(const std::string& title) {
    settle();
    // The tab bar is the topmost row; a saved connection of the same name sits lower.
    QAbstractButton* top = nullptr;
    for (auto* candidate : window_->findChildren<QAbstractButton*>()) {
        // Only the candidate's name is trimmed here; among all matches the one with the smallest
        // window y wins.
        if (visible(candidate, window_) &&
            name_of(candidate).trimmed() == QString::fromStdString(title) &&
            (top == nullptr ||
             candidate->mapTo(window_, QPoint(0, 0)).y() < top->mapTo(window_, QPoint(0, 0)).y())) {
            top = candidate;
        }
    }
    if (top == nullptr) {
        throw std::runtime_error("no tab \"" + title + "\"");
    }
    mouse(QTest::MouseClick, top, top->rect().center(), Qt::LeftButton, Qt::NoModifier);
    settle();
}

void Program::type(const std::string& name, const std::string& text, std::optional<Side> side) {
    settle();
    QLineEdit* target = input(name, side);
    if (target == nullptr) {
        throw std::runtime_error("no text field \"" + name + "\" on screen");
    }
    // The click gives the field focus; without it the keys below would go to whatever held focus
    // before, hence the check.
    mouse(QTest::MouseClick, target, target->rect().center(), Qt::LeftButton, Qt::NoModifier);
    settle();
    if (!target->hasFocus()) {
        throw std::runtime_error("a click on the text field \"" + name +
                                 "\" did not give it the keyboard");
    }
    // Ctrl+A selects the whole field first, so typing replaces the old text, and for an empty text
    // a single Backspace clears the selection.
    key(window_, Qt::Key_A, Qt::ControlModifier);
    if (text.empty()) {
        key(window_, Qt::Key_Backspace, Qt::NoModifier);
    } else {
        type_text(window_, QString::fromStdString(text));
    }
    settle();
}

void Program::submit(const std::string& name, const std::string& text) {
    // No side, so the field must be unique or the last match; Return then goes to the field the
    // click just focused.
    type(name, text);
    key(window_, Qt::Key_Return, Qt::NoModifier);
    settle();
}

void Program::choose(const std::string& name, const std::string& option) {
    settle();
    const QString wanted = QString::fromStdString(name);
    // Only the first visible drop-down with the name is used; the function returns or throws
    // inside the loop.
    for (auto* combo : window_->findChildren<QComboBox*>()) {
        if (!visible(combo, window_) || name_of(combo) != wanted) {
            continue;
        }
        // findText matches exactly and case-sensitively by default, so "dark" does not find
        // "Dark".
        const int index = combo->findText(QString::fromStdString(option));
        if (index < 0) {
            throw std::runtime_error("drop-down \"" + name + "\" has no \"" + option + "\"");
        }
        // Opens the list with a click, then clicks the option in it.
        mouse(QTest::MouseClick, combo, combo->rect().center(), Qt::LeftButton, Qt::NoModifier);
        QAbstractItemView* list = combo->view();
        if (!wait_until([&] { return list->isVisible(); }, 5s)) {
            throw std::runtime_error("drop-down \"" + name + "\" did not open");
        }
        const QModelIndex item = combo->model()->index(index, combo->modelColumn());
        // Scrolling first makes sure the option's rectangle lies in the popup's viewport before it
        // is clicked.
        list->scrollTo(item);
        QWidget* viewport = list->viewport();
        mouse(QTest::MouseClick, viewport, list->visualRect(item).center(), Qt::LeftButton,
              Qt::NoModifier);
        settle();
        // A list still open after the click means the option was not taken.
        if (list->isVisible()) {
            throw std::runtime_error("drop-down \"" + name + "\" stayed open");
        }
        return;
    }
    throw std::runtime_error("no drop-down \"" + name + "\" on screen");
}

void Program::press(int qt_key, Qt::KeyboardModifiers modifiers) {
    settle();
    // Sent without text, so a focused text field receives the key code but no character.
    key(window_, static_cast<Qt::Key>(qt_key), modifiers);
    settle();
}

// Goes to whatever holds focus, without clicking a field first.
void Program::type_keys(const std::string& text) {
    settle();
    type_text(window_, QString::fromStdString(text));
    settle();
}

// Reads the name from the accessibility interface, which can differ from name_of; the two
// bracketed strings only report why there is none.
std::string Program::focused_name() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return "(nothing)";
    }
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focus);
    return face != nullptr ? face->text(QAccessible::Name).toStdString() : "(no interface)";
}

// Checks before each Tab and once after the last, so a limit of 0 only checks the current focus.
bool Program::tab_to(const std::string& name, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (focused_name() == name) {
            return true;
        }
        press(Qt::Key_Tab);
    }
    return focused_name() == name;
}

void Program::drop(const std::vector<std::filesystem::path>& files, const std::string& on) {
    settle();
    QList<QUrl> urls;
    for (const auto& file : files) {
        // Each path becomes a file URL, the form a file manager puts on a drag.
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    QMimeData mime;
    mime.setUrls(urls);
    // The pointer stops at the centre of the named widget (a pane's list, the filter box), or
    // of the window.
    QPoint at(window_->width() / 2, window_->height() / 2);
    if (!on.empty()) {
        QWidget* named = widget(on);
        if (named == nullptr) {
            throw std::runtime_error("no \"" + on + "\" on screen to drop on");
        }
        at = reachable_centre(named, named->rect().center());
    }
    // As Qt does for a drag from another program: the events go to the widget under the
    // pointer that accepts drops, or the nearest ancestor that does.
    QWidget* target = window_->childAt(at);
    // Climbs to the nearest ancestor that accepts drops, stopping at the window.
    while (target != nullptr && !target->acceptDrops() && !target->isWindow()) {
        target = target->parentWidget();
    }
    if (target == nullptr || !target->acceptDrops()) {
        throw std::runtime_error("nothing under the pointer accepts drops");
    }
    const QPoint local = target->mapFrom(window_, at);
    // Enter and move must both be accepted, as the platform would otherwise end the drag; each is
    // followed by settle so the program can react.
    QDragEnterEvent enter(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        throw std::runtime_error("the drag was refused on entering");
    }
    settle();
    QDragMoveEvent move(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        throw std::runtime_error("the drag was refused on moving");
    }
    settle();
    // Whether the drop itself is accepted is not checked here; journeys look at what the program
    // did with it.
    QDropEvent dropped(QPointF(local), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    settle();
}

QTableView* Program::table(Side side) {
    // Panes are told apart only by these accessible names; the first visible table with the name
    // is used.
    const QString wanted = side == Side::Local ? "Local files" : "Remote files";
    for (auto* candidate : window_->findChildren<QTableView*>()) {
        if (candidate->isVisibleTo(window_) && candidate->accessibleName() == wanted) {
            return candidate;
        }
    }
    return nullptr;
}

std::vector<std::string> Program::row_names(Side side) {
    std::vector<std::string> names;
    QTableView* list = table(side);
    if (list == nullptr) {
        return names;
    }
    const auto* model = list->model();
    // Every row the model holds, including "..", whether scrolled into view or not; names come
    // from column 0, trimmed.
    for (int row = 0; row < model->rowCount(); ++row) {
        names.push_back(model->data(model->index(row, 0)).toString().trimmed().toStdString());
    }
    return names;
}

// Empty when the row is absent; every column's text otherwise, so cells[1] holds the permissions
// the journeys check.
std::vector<std::string> Program::row_cells(Side side, const std::string& name) {
    std::vector<std::string> cells;
    auto position = row_position(side, name);
    if (!position) {
        return cells;
    }
    const auto* model = table(side)->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        cells.push_back(model->data(model->index(static_cast<int>(*position), column))
                            .toString()
                            .trimmed()
                            .toStdString());
    }
    return cells;
}

std::optional<std::size_t> Program::row_position(Side side, const std::string& name) {
    const auto names = row_names(side);
    // Exact match, and with duplicate names the first row wins.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    return std::nullopt;
}

bool Program::wait_for_row(Side side, const std::string& name, std::chrono::milliseconds timeout) {
    return wait_until([&] { return row_position(side, name).has_value(); }, timeout);
}

QPoint Program::row_centre(Side side, const std::string& name) {
    auto position = row_position(side, name);
    if (!position) {
        throw std::runtime_error("no row \"" + name + "\" in the pane");
    }
    QTableView* list = table(side);
    const QModelIndex index = list->model()->index(static_cast<int>(*position), 0);
    // In viewport coordinates; a row scrolled away yields a point that reachable_centre later
    // rejects.
    return list->visualRect(index).center();
}

void Program::press_row(Side side, const std::string& name, Qt::MouseButton button,
                        Qt::KeyboardModifiers modifiers) {
    settle();
    const QPoint at = row_centre(side, name);
    // Clicks the viewport at the row's centre, as a pointer would, so the table's own selection
    // and focus handling runs.
    mouse(QTest::MouseClick, table(side)->viewport(), at, button, modifiers);
    settle();
}

void Program::click_row(Side side, const std::string& name, Qt::KeyboardModifiers modifiers) {
    press_row(side, name, Qt::LeftButton, modifiers);
}

void Program::double_click_row(Side side, const std::string& name) {
    settle();
    // Press, release, press, release, as a hand does: the program handles the first click and
    // redraws before the second press comes, and Qt makes that press a double-click event.
    QWindow* window = window_->windowHandle();
    const QPoint at = reachable_centre(table(side)->viewport(), row_centre(side, name));
    const QPointF global = window->mapToGlobal(QPointF(at));
    // A reference, so QTest's later mouse events continue from the times used here.
    int& time = QTest::lastMouseTimestamp;
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held, int after) {
        time += after;
        qt_handleMouseEvent(window, at, global, held, Qt::LeftButton, type, Qt::NoModifier, time);
        QCoreApplication::processEvents();
    };
    // The first press is moved a full interval on so it never pairs with an earlier click; the
    // second comes 100 ms after the first release, within the interval, so Qt pairs them. With a
    // 400 ms interval: t+400, t+401, t+501, t+502, then t+902 at the end, so the next click does
    // not pair with these.
    send(QEvent::MouseButtonPress, Qt::LeftButton, QTest::mouseDoubleClickInterval);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 1);
    // The first click is handled and rendered before the second press, so that press meets the
    // list as it then is.
    window_->flush();
    QCoreApplication::processEvents();
    send(QEvent::MouseButtonPress, Qt::LeftButton, 100);
    send(QEvent::MouseButtonRelease, Qt::NoButton, 1);
    time += QTest::mouseDoubleClickInterval;
    settle();
}

// A right button press on the row, as used to open its context menu.
void Program::right_click_row(Side side, const std::string& name) {
    press_row(side, name, Qt::RightButton, Qt::NoModifier);
}

bool Program::save_screenshot(const std::filesystem::path& png) {
    settle();
    std::filesystem::create_directories(png.parent_path());
    // grab renders the window into a pixmap; the result tells whether the PNG was written.
    return window_->grab().save(QString::fromStdString(png.string()), "PNG");
}

}  // namespace tidewell::e2e
