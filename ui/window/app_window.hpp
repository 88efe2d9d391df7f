#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "ui/app/model/messages.hpp"
#include "ui/app/model/state.hpp"
#include "ui/app/model/tasks.hpp"
#include "ui/app/views/tree.hpp"
#include "ui/toolkit/renderer.hpp"

namespace tidewell::window {

// The program the window runs: the update step (with everything the loop does after it) and
// the view.
struct Program {
    std::function<std::vector<app::Task>(app::App&, app::Message)> update;
    std::function<app::Element(const app::App&)> view;
};

struct Inbox;

// The one window and the event loop around the application state. Messages from controls,
// from the keyboard, mouse and drag subscriptions and from background work are queued and
// handled one at a time on the GUI thread; the view is rebuilt at most once per event-loop
// turn, however many messages that turn handled. Transfer progress is taken at a bounded rate:
// while it streams, the latest of each tab is handled every 100 ms, the rest replaced unseen.
class AppWindow : public QWidget {
  public:
    AppWindow(app::App app, Program program, QWidget* parent = nullptr);
    ~AppWindow() override;

    // Where engine tasks (connects, listings, transfers, commands, installs) are started.
    // Window tasks (file dialogs, the clipboard) the window runs itself. Without an engine,
    // engine tasks are dropped.
    void set_engine(std::function<void(app::EngineTask)> spawn);

    // Starts tasks that did not come from a message (the reconnects of restored tabs).
    void run_tasks(std::vector<app::Task> tasks);

    // Queues a message; callable from any thread.
    std::function<void(app::Message)> poster() const;

    // Handles everything queued and asks for a frame (the queue's wake-up calls this).
    void handle_queued();
    // Handles everything queued and renders at once (tests and benchmarks drive it).
    void flush();

    const app::App& app() const { return app_; }
    ui::Renderer<app::Message>& renderer() { return renderer_; }
    std::size_t frames() const { return frames_; }
    // How long the latest frame took: building the view and patching the widgets.
    std::chrono::nanoseconds last_frame_time() const { return last_frame_time_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void post(app::Message message);
    void request_render();
    void progress_due();
    void render_now();
    void run(app::Task task);
    void run_here(const app::WindowTask& task);
    void track_modifiers(app::Modifiers next);
    bool owns(QObject* object) const;

    app::App app_;
    Program program_;
    std::function<void(app::EngineTask)> engine_;
    std::shared_ptr<Inbox> inbox_;
    ui::Renderer<app::Message> renderer_;
    // Children of the window, so they are found by name like its other parts.
    QTimer render_timer_{this};
    QTimer progress_timer_{this};
    QElapsedTimer since_render_;
    std::size_t frames_ = 0;
    std::chrono::nanoseconds last_frame_time_{0};
    app::Modifiers modifiers_;
};

// The key of a key event as the update logic reads it; none for a bare modifier key.
std::optional<app::Key> key_from_qt(int qt_key, const QString& text,
                                    Qt::KeyboardModifiers modifiers);
app::Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers);

}  // namespace tidewell::window
