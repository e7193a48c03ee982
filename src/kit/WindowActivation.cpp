/*
 * Talks to the X11 window manager directly over Qt's own xcb connection, in two independent ways.
 * A request for activation is sent as a client message to the root window, and falls back to Qt's
 * request when there is no connection, the window is not exposed or the message cannot be built.
 * An event filter installed on the application watches for focus offered to a window that refuses
 * it, and gives the focus to the open modal dialog.
 */
#include "kit/WindowActivation.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QObject>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// xcb replies are allocated with malloc and belong to the caller, so they are released with free,
// not delete.
template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> XcbReply<Reply> owned(Reply* reply) {
    return XcbReply<Reply>(reply, &std::free);
}

// The message a pager or an application sends the window manager's root window (EWMH
// _NET_ACTIVE_WINDOW), from the application, stamped with the server's current time.
bool sendActivation(xcb_connection_t* connection, xcb_window_t window, xcb_window_t current) {
    // sizeof counts the closing zero, which is not part of an atom's name, hence the - 1 below.
    static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
    const auto atom = owned(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr));
    // The tree is queried only for its root: the message goes to the root of the window's own
    // screen.
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!atom || !tree) {
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    // For a client message the type is the atom, and format 32 means the data is read as five
    // 32-bit values; those not set here stay zero from the initialiser.
    event.type = atom->atom;
    event.data.data32[0] = 1; // from an application
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = current;
    // The two substructure masks are what delivers the event to the window manager, which selects
    // redirection on the root.
    xcb_send_event(connection, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    // True means the message was sent, not that the manager obeyed it.
    return true;
}

// Waits for the server's answer. The 0 creates the atom when it does not exist yet; a failed
// request gives XCB_ATOM_NONE.
xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name) {
    const auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QWindow* windowWithId(xcb_window_t id) {
    for (QWindow* window : QGuiApplication::allWindows()) {
        // handle() is tested first because winId() would create a native window for a QWindow that
        // has none yet.
        if (window->handle() && static_cast<xcb_window_t>(window->winId()) == id) {
            return window;
        }
    }
    return nullptr;
}

constexpr char kOfferedFocusFilterName[] = "offeredFocusFilter";

// A child of the application: freed with it, once its dispatcher is gone.
class OfferedFocusFilter : public QObject, public QAbstractNativeEventFilter {
public:
    // The atoms are looked up once here, since each lookup is a round trip to the server and the
    // filter sees every native event.
    OfferedFocusFilter(xcb_connection_t* connection, QObject* application)
        : QObject(application)
        , m_connection(connection)
        , m_protocols(atomNamed(connection, "WM_PROTOCOLS"))
        , m_takeFocus(atomNamed(connection, "WM_TAKE_FOCUS")) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event sent by another client, as these offers are, so it is masked
        // off: 161 & 0x7f is 33, XCB_CLIENT_MESSAGE.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
            return false;
        }
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->format != 32 || client->type != m_protocols || client->data.data32[0] != m_takeFocus) {
            return false;
        }
        const QWindow* offered = windowWithId(client->window);
        // A window that accepts focus is left to Qt's own handling of the offer.
        if (!offered || !offered->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
            return false;
        }
        // A globally active client answers the offer by focusing the window it wants, stamped with the
        // offer's time (ICCCM 4.1.7); the manager's own fallback focus carries that time too.
        QWindow* dialog = QGuiApplication::modalWindow();
        // The dialog must be visible and have a native window, as the server refuses focus to a
        // window that is not viewable.
        if (dialog && dialog != offered && dialog->isVisible() && dialog->handle() &&
            !dialog->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
            // If the dialog later stops being viewable, the focus reverts to its parent window.
            xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT,
                                static_cast<xcb_window_t>(dialog->winId()), client->data.data32[1]);
            xcb_flush(m_connection);
        }
        // False even after the focus was moved, so Qt still processes the message.
        return false;
    }

private:
    xcb_connection_t* m_connection;
    xcb_atom_t m_protocols;
    xcb_atom_t m_takeFocus;
};

} // namespace

void WindowActivation::passOfferedFocusToDialogs() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The object name marks an installed filter, so a second call finds the child and returns;
    // without an X11 connection nothing is installed.
    if (!x11 || !x11->connection() ||
        qGuiApp->findChild<QObject*>(QLatin1String(kOfferedFocusFilterName), Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* filter = new OfferedFocusFilter(x11->connection(), qGuiApp);
    filter->setObjectName(QLatin1String(kOfferedFocusFilterName));
    qGuiApp->installNativeEventFilter(filter);
}

// The window must not be null. One that refuses focus is left alone, by either route.
void WindowActivation::request(QWindow* window) {
    if (window->flags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        return;
    }
    // The offscreen platform answers for X11 too, without a connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection && window->isExposed()) {
        // The message also names the application's own focused window, or none when it has no
        // focus.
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
