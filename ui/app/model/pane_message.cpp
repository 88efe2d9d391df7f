/*
 * Wraps a pane message as msg::RemotePane for the remote side and msg::LocalPane otherwise.
 */
#include "ui/app/model/pane_message.hpp"

#include <utility>

namespace tidewell::app {

Message pane_message(PaneSide side, PaneMessage message) {
    if (side == PaneSide::Remote) {
        return msg::RemotePane{std::move(message)};
    }
    return msg::LocalPane{std::move(message)};
}

}  // namespace tidewell::app
