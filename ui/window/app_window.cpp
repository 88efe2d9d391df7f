#include "ui/window/app_window.hpp"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

#include <deque>
#include <mutex>

#include "core/base/overloaded.hpp"
#include "core/platform/paths.hpp"
#include "ui/toolkit/focus_settling.hpp"
#include "ui/toolkit/keyboard_focus.hpp"

namespace tidewell::window {

// The thread-safe message queue. Background threads may post after the window is gone; the
// window detaches itself first, and later messages are dropped.
struct Inbox {
    std::mutex mutex;
    std::deque<app::Message> messages;
    bool wake_pending = false;
    // The window takes queued progress at its own pace (see PROGRESS_INTERVAL_MS), so progress
    // alone does not wake it meanwhile.
    bool progress_paced = false;
    AppWindow* window = nullptr;
};

namespace {

// A frame at most this often while messages keep coming; an idle window renders at once.
constexpr int FRAME_INTERVAL_MS = 16;
// Transfer progress is taken and drawn at most this often. It comes once per 256 KiB copied,
// over a thousand times a second on a fast link, and every wake-up and frame it caused took
// main-thread time from the transfer it shows.
constexpr int PROGRESS_INTERVAL_MS = 100;

void push(const std::shared_ptr<Inbox>& inbox, app::Message message) {
    std::lock_guard lock(inbox->mutex);
    if (inbox->window == nullptr) {
        return;
    }
    const auto* progress = std::get_if<app::msg::TransferProgress>(&message);
    // Only the latest progress of a tab matters: a newer one replaces one still queued right
    // before it, so the order of everything else stays as posted.
    auto* queued = inbox->messages.empty()
                       ? nullptr
                       : std::get_if<app::msg::TransferProgress>(&inbox->messages.back());
    if (progress != nullptr && queued != nullptr && queued->tab_id == progress->tab_id) {
        // One with no total (an empty file) shows nothing and is ignored when handled; the
        // bytes of the one queued must still reach the bar.
        if (progress->total != 0) {
            *queued = *progress;
        }
    } else {
        inbox->messages.push_back(std::move(message));
    }
    if (progress != nullptr && inbox->progress_paced) {
        return;
    }
    if (!inbox->wake_pending) {
        inbox->wake_pending = true;
        // Holding the lock keeps the window alive until the wake-up is queued; Qt discards
        // queued calls of a receiver that is destroyed later.
        QMetaObject::invokeMethod(
            inbox->window, [window = inbox->window] { window->handle_queued(); },
            Qt::QueuedConnection);
    }
}

// Keys that edit nothing in a text input and so act as shortcuts from one: the function
// keys, and Ctrl with T, W, Tab or a digit (tabs).
bool is_shortcut_from_input(int key, Qt::KeyboardModifiers modifiers) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        return true;
    }
    if (!modifiers.testFlag(Qt::ControlModifier)) {
        return false;
    }
    return key == Qt::Key_T || key == Qt::Key_W || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
           (key >= Qt::Key_0 && key <= Qt::Key_9);
}

std::optional<app::NamedKey> named_key(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return app::NamedKey::Enter;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return app::NamedKey::Tab;
        case Qt::Key_Space:
            return app::NamedKey::Space;
        case Qt::Key_Up:
            return app::NamedKey::ArrowUp;
        case Qt::Key_Down:
            return app::NamedKey::ArrowDown;
        case Qt::Key_Left:
            return app::NamedKey::ArrowLeft;
        case Qt::Key_Right:
            return app::NamedKey::ArrowRight;
        case Qt::Key_Home:
            return app::NamedKey::Home;
        case Qt::Key_End:
            return app::NamedKey::End;
        case Qt::Key_PageUp:
            return app::NamedKey::PageUp;
        case Qt::Key_PageDown:
            return app::NamedKey::PageDown;
        case Qt::Key_Backspace:
            return app::NamedKey::Backspace;
        case Qt::Key_Delete:
            return app::NamedKey::Delete;
        case Qt::Key_Insert:
            return app::NamedKey::Insert;
        case Qt::Key_Escape:
            return app::NamedKey::Escape;
        default:
            break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return static_cast<app::NamedKey>(static_cast<int>(app::NamedKey::F1) + (key - Qt::Key_F1));
    }
    if (key >= Qt::Key_F13 && key <= Qt::Key_F35) {
        return app::NamedKey::Other;
    }
    return std::nullopt;
}

// Tab flips the active pane only where the update logic reads keys: a connected tab without a
// dialog. Anywhere else it moves the focus among the controls.
bool panes_take_tab(const app::App& app) {
    if (app.tabs.empty()) {
        return false;
    }
    const app::Tab& tab = app.tabs[std::min(app.active_tab, app.tabs.size() - 1)];
    return tab.connection_state == app::ConnectionState::Connected &&
           std::holds_alternative<app::dialog::NoDialog>(tab.dialog);
}

// Screen readers see the window as the application's frame, named by its title.
QAccessibleInterface* window_interface(const QString&, QObject* object) {
    if (auto* window = dynamic_cast<AppWindow*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

bool is_modifier_key(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R:
            return true;
        default:
            return false;
    }
}

}  // namespace

app::Modifiers modifiers_from_qt(Qt::KeyboardModifiers m) {
    return {.shift = m.testFlag(Qt::ShiftModifier),
            .ctrl = m.testFlag(Qt::ControlModifier),
            .alt = m.testFlag(Qt::AltModifier),
            .logo = m.testFlag(Qt::MetaModifier)};
}

std::optional<app::Key> key_from_qt(int qt_key, const QString& text,
                                    Qt::KeyboardModifiers modifiers) {
    if (is_modifier_key(qt_key)) {
        return std::nullopt;
    }
    if (auto named = named_key(qt_key)) {
        return app::key::Named{*named};
    }
    // With Ctrl held the platform reports a control character as the text; the key code
    // still names the key.
    if (!text.isEmpty() && text.at(0).isPrint()) {
        return app::key::Character{text.toStdString()};
    }
    if (qt_key > 0x20 && qt_key < 0x01000000) {
        const char32_t code = static_cast<char32_t>(qt_key);
        QString produced = QString::fromUcs4(&code, 1);
        if (!modifiers.testFlag(Qt::ShiftModifier)) {
            produced = produced.toLower();
        }
        return app::key::Character{produced.toStdString()};
    }
    if (qt_key == Qt::Key_unknown || qt_key == 0) {
        return app::key::Unidentified{};
    }
    return app::key::Named{app::NamedKey::Other};
}

AppWindow::AppWindow(app::App app, Program program, QWidget* parent)
    : QWidget(parent),
      app_(std::move(app)),
      program_(std::move(program)),
      inbox_(std::make_shared<Inbox>()),
      renderer_([inbox = inbox_](app::Message message) { push(inbox, std::move(message)); }) {
    inbox_->window = this;
    static const bool accessible = [] {
        QAccessible::installFactory(window_interface);
        return true;
    }();
    (void)accessible;
    setWindowTitle(QStringLiteral("Tidewell"));
    resize(1200, 750);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(renderer_.widget());
    render_timer_.setObjectName(QStringLiteral("frame timer"));
    render_timer_.setSingleShot(true);
    connect(&render_timer_, &QTimer::timeout, this, [this] { render_now(); });
    progress_timer_.setSingleShot(true);
    // A coarse timer may fire up to 5% early, which would take progress more often than paced.
    progress_timer_.setTimerType(Qt::PreciseTimer);
    connect(&progress_timer_, &QTimer::timeout, this, [this] { progress_due(); });
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
    render_now();
}

AppWindow::~AppWindow() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    std::lock_guard lock(inbox_->mutex);
    inbox_->window = nullptr;
    inbox_->messages.clear();
}

void AppWindow::set_engine(std::function<void(app::EngineTask)> spawn) {
    engine_ = std::move(spawn);
}

std::function<void(app::Message)> AppWindow::poster() const {
    return [inbox = inbox_](app::Message message) { push(inbox, std::move(message)); };
}

void AppWindow::post(app::Message message) {
    push(inbox_, std::move(message));
}

void AppWindow::flush() {
    handle_queued();
    if (render_timer_.isActive()) {
        render_timer_.stop();
        render_now();
    }
}

void AppWindow::handle_queued() {
    bool handled = false;
    bool progress = false;
    for (;;) {
        std::deque<app::Message> batch;
        {
            std::lock_guard lock(inbox_->mutex);
            inbox_->wake_pending = false;
            batch.swap(inbox_->messages);
        }
        if (batch.empty()) {
            break;
        }
        for (app::Message& message : batch) {
            progress = progress || std::holds_alternative<app::msg::TransferProgress>(message);
            for (app::Task& task : program_.update(app_, std::move(message))) {
                run(std::move(task));
            }
        }
        handled = true;
    }
    // While progress streams in, the next of it waits for the pacing timer; once a pause
    // passes without any, the next one wakes the window at once again.
    if (progress && !progress_timer_.isActive()) {
        {
            std::lock_guard lock(inbox_->mutex);
            inbox_->progress_paced = true;
        }
        progress_timer_.start(PROGRESS_INTERVAL_MS);
    }
    if (handled) {
        request_render();
    }
}

void AppWindow::progress_due() {
    // Still paced while the queue is taken, so progress posted meanwhile waits for the next
    // turn instead of waking the window in between.
    handle_queued();
    if (progress_timer_.isActive()) {
        return;
    }
    bool pending = false;
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->progress_paced = false;
        pending = !inbox_->messages.empty();
    }
    // Progress queued after the queue was taken woke nobody; take it now.
    if (pending) {
        handle_queued();
    }
}

void AppWindow::request_render() {
    if (render_timer_.isActive()) {
        return;
    }
    const qint64 since = since_render_.isValid() ? since_render_.elapsed() : FRAME_INTERVAL_MS;
    render_timer_.start(static_cast<int>(std::max<qint64>(0, FRAME_INTERVAL_MS - since)));
}

void AppWindow::render_now() {
    // Messages already posted go into this frame. Windows can serve the frame timer before the
    // call that handles a keystroke's edit, and a frame of the state before it would put the
    // text field's older value back and lose what was typed.
    handle_queued();
    render_timer_.stop();
    const auto start = std::chrono::steady_clock::now();
    renderer_.render(program_.view(app_), app_.theme);
    last_frame_time_ = std::chrono::steady_clock::now() - start;
    since_render_.restart();
    ++frames_;
}

void AppWindow::run_tasks(std::vector<app::Task> tasks) {
    for (app::Task& task : tasks) {
        run(std::move(task));
    }
}

void AppWindow::run(app::Task task) {
    std::visit(Overloaded{
                   [this](app::EngineTask& engine_task) {
                       if (engine_) {
                           engine_(std::move(engine_task));
                       }
                   },
                   [this](const app::WindowTask& window_task) { run_here(window_task); },
               },
               task);
}

void AppWindow::run_here(const app::WindowTask& task) {
    std::visit(
        Overloaded{
            [this](const app::task::PickKeyFile& pick) {
                QString start =
                    pick.start_dir ? QString::fromStdString(*pick.start_dir) : QString();
                if (start.isEmpty()) {
                    if (auto home = platform::home_dir()) {
                        start = QString::fromStdString(*home + "/.ssh");
                    }
                }
                auto* dialog = new QFileDialog(this, QStringLiteral("Select SSH Key File"), start);
                dialog->setFileMode(QFileDialog::ExistingFile);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setWindowModality(Qt::NonModal);
                const app::KeyField field = pick.field;
                connect(
                    dialog, &QFileDialog::fileSelected, this, [this, field](const QString& file) {
                        post(app::msg::Form{app::form::KeyFilePicked{file.toStdString(), field}});
                    });
                connect(dialog, &QFileDialog::rejected, this, [this, field] {
                    post(app::msg::Form{app::form::KeyFilePicked{std::nullopt, field}});
                });
                dialog->show();
            },
            [this](const app::task::PickUploadFiles& upload) {
                auto* dialog = new QFileDialog(this, QStringLiteral("Select files to upload"));
                dialog->setFileMode(QFileDialog::ExistingFiles);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                dialog->setWindowModality(Qt::NonModal);
                const std::uint64_t tab_id = upload.tab_id;
                connect(dialog, &QFileDialog::filesSelected, this,
                        [this, tab_id](const QStringList& files) {
                            std::vector<std::string> paths;
                            for (const QString& file : files) {
                                paths.push_back(file.toStdString());
                            }
                            post(app::msg::UploadFilesPicked{tab_id, std::move(paths)});
                        });
                connect(dialog, &QFileDialog::rejected, this, [this, tab_id] {
                    post(app::msg::UploadFilesPicked{tab_id, std::nullopt});
                });
                dialog->show();
            },
            [](const app::task::WriteClipboard& clip) {
                QGuiApplication::clipboard()->setText(QString::fromStdString(clip.text));
            },
        },
        task);
}

bool AppWindow::owns(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget != nullptr && widget->window() == this;
}

void AppWindow::track_modifiers(app::Modifiers next) {
    if (next != modifiers_) {
        modifiers_ = next;
        post(app::msg::ModifiersChanged{next});
    }
}

bool AppWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::MouseButtonPress) {
        return false;
    }
    if (!owns(watched) || QApplication::activePopupWidget() != nullptr) {
        return false;
    }
    if (type == QEvent::MouseButtonPress) {
        // A click reads the modifiers held right now; they are queued before the click.
        track_modifiers(modifiers_from_qt(static_cast<QMouseEvent*>(event)->modifiers()));
        renderer_.pressed(static_cast<QWidget*>(watched));
        return false;
    }
    auto* key_event = static_cast<QKeyEvent*>(event);
    app::Modifiers held = modifiers_from_qt(key_event->modifiers());
    const bool pressed = type == QEvent::KeyPress;
    switch (key_event->key()) {
        case Qt::Key_Shift:
            held.shift = pressed;
            break;
        case Qt::Key_Control:
            held.ctrl = pressed;
            break;
        case Qt::Key_Alt:
            held.alt = pressed;
            break;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            held.logo = pressed;
            break;
        default:
            break;
    }
    track_modifiers(held);
    if (!pressed) {
        return false;
    }
    switch (ui::route_key(renderer_.widget(), *key_event, panes_take_tab(app_))) {
        case ui::KeyRoute::FocusMoved:
            return true;
        case ui::KeyRoute::Control:
            return false;
        case ui::KeyRoute::Shortcut:
            break;
    }
    // A focused text input keeps every key but Escape and the shortcuts, also those it
    // ignores after using them (Return after its submit, Up and Down): they must not reach
    // the pane's bindings as well.
    if (key_event->key() != Qt::Key_Escape &&
        !is_shortcut_from_input(key_event->key(), key_event->modifiers()) &&
        ui::is_text_input(QApplication::focusWidget())) {
        return false;
    }
    if (auto key = key_from_qt(key_event->key(), key_event->text(), key_event->modifiers())) {
        post(app::msg::KeyPressed{*key, modifiers_});
    }
    return true;
}

void AppWindow::keyPressEvent(QKeyEvent* event) {
    // Only keys a focused text input passed on come here; they were the input's.
    event->accept();
}

void AppWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        return;
    }
    event->acceptProposedAction();
    post(app::msg::DragHover{true});
}

void AppWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void AppWindow::dragLeaveEvent(QDragLeaveEvent*) {
    post(app::msg::DragHover{false});
}

void AppWindow::dropEvent(QDropEvent* event) {
    bool any = false;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            post(app::msg::FilesDropped{{url.toLocalFile().toStdString()}});
            any = true;
        }
    }
    if (!any) {
        post(app::msg::DragHover{false});
    }
    event->acceptProposedAction();
}

void AppWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        post(app::msg::DragHover{false});
        // Releases that happen elsewhere never arrive here.
        track_modifiers({});
    }
    QWidget::changeEvent(event);
}

}  // namespace tidewell::window
