#include "ui/app/update/update.hpp"

#include <algorithm>

#include "core/base/overloaded.hpp"
#include "ui/app/update/update_context.hpp"

namespace tidewell {

Tab* UpdateContext::tab_by_id(std::uint64_t tab_id) {
    const auto found = std::ranges::find(app.tabs, tab_id, &Tab::tab_id);
    return found == app.tabs.end() ? nullptr : &*found;
}

void dispatch(UpdateContext& ctx, Message message) {
    if (ctx.app.tabs.empty()) {
        return;
    }
    std::visit(
        Overloaded{
            [&](msg::Form& m) { handle_form(ctx, std::move(m.message)); },
            [&](msg::LocalPane& m) { handle_pane(ctx, PaneSide::Local, std::move(m.message)); },
            [&](msg::RemotePane& m) { handle_pane(ctx, PaneSide::Remote, std::move(m.message)); },
            [&](msg::KeyPressed& m) { handle_key(ctx, m); },
            [&](msg::ModifiersChanged& m) { ctx.app.modifiers = m.modifiers; },
            [&](auto&) {
                if (!handle_connection(ctx, message)) {
                    handle_files(ctx, message);
                }
            },
        },
        message);
}

std::vector<Task> update(App& app, Message message, const Now& now) {
    std::vector<Task> tasks;
    UpdateContext ctx{app, now, tasks};
    dispatch(ctx, std::move(message));
    return tasks;
}

}  // namespace tidewell
