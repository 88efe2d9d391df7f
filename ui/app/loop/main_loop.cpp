#include "ui/app/loop/main_loop.hpp"

#include "ui/app/loop/session_snapshot.hpp"

namespace tidewell::app {

std::vector<Task> handle_message(App& app, Message message, const Now& now) {
    std::vector<Task> tasks = update(app, std::move(message), now);
    if (app.session_saving) {
        SavedSession snapshot = session_snapshot(app);
        if (snapshot != app.saved_session) {
            save_session(app.config_dir, snapshot);
            // Recorded even when the write failed: the next change tries again.
            app.saved_session = std::move(snapshot);
        }
    }
    return tasks;
}

}  // namespace tidewell::app
