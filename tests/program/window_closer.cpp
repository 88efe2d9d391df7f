// Waits until a top-level window with the given title is shown on the X display, then asks
// it to close the way a window manager's close button does (WM_DELETE_WINDOW), once a second
// until the window is gone. Exits 0 once it is gone, 1 if no such window was shown before the
// deadline, 3 if it was shown but still there at the deadline.
//
// Asking again is what a user does, and it is needed: Qt drops a close request that arrives
// while it is still setting up a freshly mapped window (seen with a bare QWidget on a loaded
// machine, where the first request went unanswered and a later one closed it).
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
    ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string title_of(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                     xcb_atom_t type) {
    ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr),
        &std::free);
    if (!reply) {
        return {};
    }
    return {static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
}

bool viewable(xcb_connection_t* connection, xcb_window_t window) {
    ReplyPtr<xcb_get_window_attributes_reply_t> reply(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window),
                                        nullptr),
        &std::free);
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The shown top-level window titled `title`, or XCB_WINDOW_NONE.
xcb_window_t find_shown(xcb_connection_t* connection, xcb_window_t root, const std::string& title) {
    const xcb_atom_t net_name = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr), &std::free);
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t child = children[i];
        const bool named = title_of(connection, child, net_name, utf8) == title ||
                           title_of(connection, child, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == title;
        if (named && viewable(connection, child)) {
            return child;
        }
    }
    return XCB_WINDOW_NONE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_closer TITLE SECONDS\n");
        return 2;
    }
    const std::string title = argv[1];
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "window_closer: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_window_t window = XCB_WINDOW_NONE;
    while ((window = find_shown(connection, root, title)) == XCB_WINDOW_NONE) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "window_closer: no window \"%s\" was shown\n", title.c_str());
            xcb_disconnect(connection);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t delete_window = atom(connection, "WM_DELETE_WINDOW");
    std::printf("window_closer: \"%s\" shown, asking it to close\n", title.c_str());
    std::fflush(stdout);
    for (;;) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = protocols;
        message.data.data32[0] = delete_window;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
        for (int tick = 0; tick < 10; ++tick) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!viewable(connection, window)) {
                std::printf("window_closer: \"%s\" closed\n", title.c_str());
                xcb_disconnect(connection);
                return 0;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "window_closer: \"%s\" was asked to close and is still shown\n",
                         title.c_str());
            xcb_disconnect(connection);
            return 3;
        }
    }
}
