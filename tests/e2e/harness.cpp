#include "tests/e2e/harness.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/platform/paths.hpp"
#include "ui/app/loop/main_loop.hpp"
#include "ui/app/loop/runtime.hpp"
#include "ui/app/loop/startup.hpp"
#include "ui/app/views/main_view.hpp"
#include "ui/window/app_window.hpp"

namespace tidewell::e2e {

namespace {

constexpr const char* ISOLATED_VARIABLES[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                              "DBUS_SESSION_BUS_ADDRESS", "SSH_AUTH_SOCK"};

bool visible(QWidget* widget, QWidget* window) {
    return widget->isVisibleTo(window) && widget->isEnabled();
}

QString name_of(QWidget* widget) {
    if (!widget->accessibleName().isEmpty()) {
        return widget->accessibleName();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    return {};
}

// A press and release delivered to the widget itself. QTest routes synthesised mouse events
// through the window to whatever lies at the position, which hides what a row click does.
void press_at(QWidget* widget, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, modifiers);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, modifiers);
    QApplication::sendEvent(widget, &release);
}

}  // namespace

// ---- Files ----------------------------------------------------------------------------------

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::size_t line_count(const std::filesystem::path& path) {
    std::size_t lines = 0;
    for (char c : read_text(path)) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// ---- Desktop --------------------------------------------------------------------------------

Desktop::Desktop() {
    std::string pattern = "/tmp/tidewell-e2e-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    std::filesystem::permissions(root_, std::filesystem::perms(0755));
    for (const char* name : ISOLATED_VARIABLES) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::filesystem::create_directories(home());
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("SSH_AUTH_SOCK");
}

Desktop::~Desktop() {
    for (const auto& [name, value] : saved_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void Desktop::skip_welcome() const {
    write_text(config_dir() / "settings.json",
               "{\n  \"theme\": \"Dark\",\n  \"install_mode\": \"Portable\"\n}");
}

// ---- Program --------------------------------------------------------------------------------

Program::Program() {
    // As main() does: the folder the environment names, worked out once.
    Startup started = startup(config_dir_in(platform::roaming_data_dir()), Now::current());
    ui::Program program{
        .update =
            [](App& app, Message message) {
                return handle_message(app, std::move(message), Now::current());
            },
        .view = [](const App& app) { return main_view(app, std::chrono::steady_clock::now()); },
    };
    window_ = std::make_unique<ui::AppWindow>(std::move(started.app), std::move(program));
    runtime_ = std::make_unique<Runtime>(window_->poster());
    window_->set_engine([runtime = runtime_.get()](Task task) { runtime->spawn(std::move(task)); });
    for (Task& task : started.tasks) {
        runtime_->spawn(std::move(task));
    }
    window_->show();
    window_->activateWindow();
    settle();
}

Program::~Program() {
    // The runtime first: its destructor stops results from reaching the window.
    runtime_.reset();
    window_.reset();
    QCoreApplication::processEvents();
}

const App& Program::app() const {
    return window_->app();
}
const Tab& Program::tab() const {
    return app().tabs.at(app().active_tab);
}

void Program::settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        window_->flush();
    }
    // Widgets made by the last render are laid out by posted requests.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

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
        QTest::qWait(10);
    }
}

std::vector<std::string> Program::visible_texts() {
    std::vector<std::string> texts;
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window_.get())) {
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

bool Program::in_pane(QWidget* widget, Side side) {
    QTableView* list = table(side);
    if (list == nullptr) {
        return false;
    }
    // The pane is the column whose bottom holds the list: the same horizontal band.
    const int left = list->mapTo(window_.get(), QPoint(0, 0)).x();
    const int right = left + list->width();
    const int x = widget->mapTo(window_.get(), QPoint(widget->width() / 2, 0)).x();
    return x >= left && x <= right;
}

QAbstractButton* Program::button(const std::string& name, std::optional<Side> side) {
    const QString wanted = QString::fromStdString(name);
    QAbstractButton* last = nullptr;
    for (auto* candidate : window_->findChildren<QAbstractButton*>()) {
        if (!visible(candidate, window_.get()) ||
            name_of(candidate).trimmed() != wanted.trimmed()) {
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

QLineEdit* Program::input(const std::string& name, std::optional<Side> side) {
    const QString wanted = QString::fromStdString(name);
    QLineEdit* last = nullptr;
    for (auto* candidate : window_->findChildren<QLineEdit*>()) {
        if (!visible(candidate, window_.get())) {
            continue;
        }
        QWidget* named = candidate;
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

void Program::click(const std::string& name, std::optional<Side> side) {
    settle();
    QAbstractButton* target = button(name, side);
    if (target == nullptr) {
        throw std::runtime_error("no enabled button \"" + name + "\" on screen");
    }
    // The button's own click: a synthesised mouse event is routed to whatever widget lies
    // at its window position, which for a squeezed or overlapped button is another one.
    target->click();
    settle();
}

void Program::click_tab(const std::string& title) {
    settle();
    // The tab bar is the topmost row; a saved connection of the same name sits lower.
    QAbstractButton* top = nullptr;
    for (auto* candidate : window_->findChildren<QAbstractButton*>()) {
        if (visible(candidate, window_.get()) &&
            name_of(candidate).trimmed() == QString::fromStdString(title) &&
            (top == nullptr || candidate->mapTo(window_.get(), QPoint(0, 0)).y() <
                                   top->mapTo(window_.get(), QPoint(0, 0)).y())) {
            top = candidate;
        }
    }
    if (top == nullptr) {
        throw std::runtime_error("no tab \"" + title + "\"");
    }
    top->click();
    settle();
}

void Program::type(const std::string& name, const std::string& text, std::optional<Side> side) {
    settle();
    QLineEdit* target = input(name, side);
    if (target == nullptr) {
        throw std::runtime_error("no text field \"" + name + "\" on screen");
    }
    target->setFocus(Qt::MouseFocusReason);
    target->selectAll();
    if (text.empty()) {
        QTest::keyClick(target, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(target, QString::fromStdString(text));
    }
    settle();
}

void Program::submit(const std::string& name, const std::string& text) {
    type(name, text);
    QLineEdit* target = input(name);
    QTest::keyClick(target, Qt::Key_Return);
    settle();
}

void Program::choose(const std::string& name, const std::string& option) {
    settle();
    const QString wanted = QString::fromStdString(name);
    for (auto* combo : window_->findChildren<QComboBox*>()) {
        if (!visible(combo, window_.get()) || name_of(combo) != wanted) {
            continue;
        }
        const int index = combo->findText(QString::fromStdString(option));
        if (index < 0) {
            throw std::runtime_error("drop-down \"" + name + "\" has no \"" + option + "\"");
        }
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        settle();
        return;
    }
    throw std::runtime_error("no drop-down \"" + name + "\" on screen");
}

void Program::press(int qt_key, Qt::KeyboardModifiers modifiers) {
    settle();
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    QTest::keyClick(window_.get(), static_cast<Qt::Key>(qt_key), modifiers);
    settle();
}

void Program::drop(const std::vector<std::filesystem::path>& files) {
    settle();
    QList<QUrl> urls;
    for (const auto& file : files) {
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    auto* mime = new QMimeData();
    mime->setUrls(urls);
    const QPointF at(window_->width() / 2.0, window_->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &enter);
    settle();
    QDropEvent dropped(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &dropped);
    delete mime;
    settle();
}

QTableView* Program::table(Side side) {
    const QString wanted = side == Side::Local ? "Local files" : "Remote files";
    for (auto* candidate : window_->findChildren<QTableView*>()) {
        if (candidate->isVisibleTo(window_.get()) && candidate->accessibleName() == wanted) {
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
    for (int row = 0; row < model->rowCount(); ++row) {
        names.push_back(model->data(model->index(row, 0)).toString().trimmed().toStdString());
    }
    return names;
}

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

void Program::press_row(Side side, const std::string& name, Qt::MouseButton button,
                        Qt::KeyboardModifiers modifiers) {
    settle();
    auto position = row_position(side, name);
    if (!position) {
        throw std::runtime_error("no row \"" + name + "\" in the pane");
    }
    QTableView* list = table(side);
    const QModelIndex index = list->model()->index(static_cast<int>(*position), 0);
    list->scrollTo(index);
    press_at(list->viewport(), list->visualRect(index).center(), button, modifiers);
    settle();
}

void Program::click_row(Side side, const std::string& name, Qt::KeyboardModifiers modifiers) {
    press_row(side, name, Qt::LeftButton, modifiers);
}

void Program::double_click_row(Side side, const std::string& name) {
    // Two presses well inside the double-click time; the application times the pair itself.
    auto position = row_position(side, name);
    if (!position) {
        throw std::runtime_error("no row \"" + name + "\" in the pane");
    }
    QTableView* list = table(side);
    const QModelIndex index = list->model()->index(static_cast<int>(*position), 0);
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    press_at(list->viewport(), at, Qt::LeftButton, Qt::NoModifier);
    press_at(list->viewport(), at, Qt::LeftButton, Qt::NoModifier);
    settle();
}

void Program::right_click_row(Side side, const std::string& name) {
    press_row(side, name, Qt::RightButton, Qt::NoModifier);
}

bool Program::save_screenshot(const std::filesystem::path& png) {
    settle();
    std::filesystem::create_directories(png.parent_path());
    return window_->grab().save(QString::fromStdString(png.string()), "PNG");
}

}  // namespace tidewell::e2e
