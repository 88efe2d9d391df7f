#include "ui/app/update/update.hpp"

#include <algorithm>

#include "ui/app/update/update_context.hpp"

namespace tidewell::app {

Tab* UpdateContext::tab_by_id(std::uint64_t tab_id) {
    const auto found = std::ranges::find(app.tabs, tab_id, &Tab::tab_id);
    return found == app.tabs.end() ? nullptr : &*found;
}

void dispatch(UpdateContext& ctx, Message message) {
    if (ctx.app.tabs.empty()) {
        return;
    }
    // Resolves to the handler of the message's own type (update_context.hpp); a message type
    // without one is a build error, never a silent no-op.
    std::visit([&ctx](auto& m) { on(ctx, m); }, message);
}

std::vector<Task> update(App& app, Message message, const Now& now) {
    std::vector<Task> tasks;
    UpdateContext ctx{app, now, tasks};
    dispatch(ctx, std::move(message));
    return tasks;
}

}  // namespace tidewell::app
