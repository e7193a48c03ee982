#include "kit/WindowActivation.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> XcbReply<Reply> owned(Reply* reply) {
    return XcbReply<Reply>(reply, &std::free);
}

// The message a pager or an application sends the window manager's root window (EWMH
// _NET_ACTIVE_WINDOW), from the application, stamped with the server's current time.
bool sendActivation(xcb_connection_t* connection, xcb_window_t window, xcb_window_t current) {
    static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
    const auto atom = owned(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!atom || !tree) {
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom->atom;
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = current;
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    return true;
}

} // namespace

void WindowActivation::request(QWindow* window) {
    if (window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        return;
    }
    // The offscreen platform answers for X11 too, without a connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection && window->isExposed()) {
        xcb_window_t current = XCB_WINDOW_NONE;
        if (const QWindow* focus = QGuiApplication::focusWindow()) {
            current = static_cast<xcb_window_t>(focus->winId());
        }
        if (sendActivation(connection, static_cast<xcb_window_t>(window->winId()), current)) {
            return;
        }
    }
    window->requestActivate();
}
