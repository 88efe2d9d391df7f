#pragma once

// Runs the whole program in this process, started as main() starts it, and drives it the way
// a user does, with real input only: mouse presses at the on-screen centre of controls found
// by their accessible name or text, delivered through the window to whatever lies there; keys
// delivered to whatever holds the keyboard; files dropped on the widget under the pointer.
// A text counts as shown only where a click at its centre would reach it: not scrolled away,
// clipped or covered by a dialog.

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QTableView>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/app/model/state.hpp"
#include "ui/start/running_program.hpp"

namespace tidewell::e2e {

using namespace std::chrono_literals;

// Generous: a CI machine with two busy cores can be slow, and a wait that times out fails.
inline constexpr std::chrono::milliseconds WAIT = 30s;

// A throw-away desktop for the object's lifetime, so known_hosts, profiles, settings and
// session are new. On Linux HOME, XDG_CONFIG_HOME and XDG_DATA_HOME point into a fresh folder
// and the session bus is hidden, so nothing reaches the keyring of whoever runs the tests. On
// Windows the profile folder cannot be moved (Wine answers the known folders from its
// registry, whatever the environment says): the program's own folders in it are set aside
// and put back, and whatever the test adds to it is removed.
class Desktop {
  public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // A fresh folder of the test's own.
    const std::filesystem::path& root() const { return root_; }
    // Where the program starts its local pane and keeps .ssh.
    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& config_dir() const { return config_dir_; }
    std::filesystem::path known_hosts() const { return home_ / ".ssh" / "known_hosts"; }

    // Marks the first run as done, so the welcome card does not cover the window.
    void skip_welcome() const;

  private:
    std::filesystem::path root_;
    std::filesystem::path home_;
    std::filesystem::path config_dir_;
    // What the constructor changed, for the destructor to put back.
    struct Restore;
    std::unique_ptr<Restore> restore_;
};

enum class Side { Local, Remote };

// One run of the program: what main() sets up, kept in this process.
class Program {
  public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    window::AppWindow& window() { return *window_; }
    // The state behind the window, for checks the screen cannot show (selection sets).
    const app::App& app() const;
    const app::Tab& tab() const;

    // Pumps the event loop until `done` holds; false after `timeout`.
    bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = WAIT);
    // Waits until a visible text (a label, a button, a text field) equals `text`.
    bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout = WAIT);
    // ... or starts with `prefix`; gives the whole text.
    std::optional<std::string> wait_for_prefix(const std::string& prefix,
                                               std::chrono::milliseconds timeout = WAIT);
    bool shows_text(const std::string& text);
    std::vector<std::string> visible_texts();
    // The visible texts that start with `prefix`, top to bottom as on screen.
    std::vector<std::string> texts_top_down(const std::string& prefix);
    // Lets queued messages, tasks that finished and the next frame through.
    void settle();

    // Controls by accessible name (their text when they have no other name; an input's
    // placeholder too).
    QWidget* widget(const std::string& name);
    QAbstractButton* button(const std::string& name, std::optional<Side> side = std::nullopt);
    QLineEdit* input(const std::string& name, std::optional<Side> side = std::nullopt);
    void click(const std::string& name, std::optional<Side> side = std::nullopt);
    // Turns the mouse wheel over the area that scrolls the named button until its centre shows.
    void scroll_to(const std::string& name);
    // Shows a tab by pressing its caption in the tab bar.
    void click_tab(const std::string& title);
    // Clicks the input, selects what it holds and types `text` over it, key by key.
    void type(const std::string& name, const std::string& text,
              std::optional<Side> side = std::nullopt);
    // Types `text` and presses Enter in the input.
    void submit(const std::string& name, const std::string& text);
    // Chooses an option of a drop-down by its text.
    void choose(const std::string& name, const std::string& option);

    // A key press, to whatever holds the keyboard.
    void press(int qt_key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Types `text` key by key into whatever holds the keyboard, nothing clicked.
    void type_keys(const std::string& text);
    // The accessible name of what holds the keyboard ("(nothing)" when nothing does).
    std::string focused_name();
    // Presses Tab until the control named `name` holds the keyboard (at most `limit` times);
    // false when it never does.
    bool tab_to(const std::string& name, int limit = 80);
    // Drops files from the desktop onto the named widget (a pane's list, the filter box), or
    // onto the middle of the window.
    void drop(const std::vector<std::filesystem::path>& files, const std::string& on = {});

    // File pane rows, as shown.
    QTableView* table(Side side);
    std::vector<std::string> row_names(Side side);
    // The cells of the row named `name` (name, permissions, size, modified); empty if absent.
    std::vector<std::string> row_cells(Side side, const std::string& name);
    bool wait_for_row(Side side, const std::string& name, std::chrono::milliseconds timeout = WAIT);
    void click_row(Side side, const std::string& name,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void double_click_row(Side side, const std::string& name);
    void right_click_row(Side side, const std::string& name);

    // The window as it looks now.
    bool save_screenshot(const std::filesystem::path& png);

  private:
    std::optional<std::size_t> row_position(Side side, const std::string& name);
    QPoint row_centre(Side side, const std::string& name);
    bool in_pane(QWidget* widget, Side side);
    void press_row(Side side, const std::string& name, Qt::MouseButton button,
                   Qt::KeyboardModifiers modifiers);

    start::RunningProgram running_;
    window::AppWindow* window_ = nullptr;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text);
std::size_t line_count(const std::filesystem::path& path);
// Whether a local folder the program shows is `expected` (on Windows either slash separates).
bool same_path(const std::string& shown, const std::filesystem::path& expected);

}  // namespace tidewell::e2e
