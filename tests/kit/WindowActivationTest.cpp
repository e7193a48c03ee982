// Activation requests as a window manager hears them, on an X server of the test's own: the program
// runs on the xcb platform here, not offscreen, so this file has its own main.

#include "kit/WindowActivation.h"

#include "kit/QtDialogs.h"

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

namespace {

// Xvfb on a display it chooses itself, so runs side by side never meet; ended with the object.
class OwnXServer {
public:
    OwnXServer() {
        int ends[2];
        if (pipe(ends) != 0) {
            return;
        }
        const std::string fd = std::to_string(ends[1]);
        const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                              "800x600x24", "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        if (spawned != 0) {
            m_pid = 0;
            close(ends[0]);
            return;
        }
        // Xvfb writes its display's number once it takes connections.
        std::string number;
        char c = 0;
        while (read(ends[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(ends[0]);
        if (!number.empty()) {
            m_display = ":" + number;
        }
    }
    ~OwnXServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    // Empty when the server did not start.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

const char* g_display = nullptr;

template <typename Reply> using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// A connection of its own that hears what is sent to the root window, as a window manager does,
// and moves the focus as one would.
class WindowManagerEar {
public:
    WindowManagerEar()
        : m_connection(xcb_connect(g_display, nullptr)) {
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
        const XcbReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof kName - 1, kName),
                                  nullptr),
            &std::free);
        m_activeWindow = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        xcb_flush(m_connection);
    }
    ~WindowManagerEar() { xcb_disconnect(m_connection); }
    WindowManagerEar(const WindowManagerEar&) = delete;
    WindowManagerEar& operator=(const WindowManagerEar&) = delete;

    bool ready() const { return !xcb_connection_has_error(m_connection) && m_activeWindow != XCB_ATOM_NONE; }

    struct Activation {
        xcb_window_t window = XCB_WINDOW_NONE;
        uint32_t source = 0;
        uint32_t time = 0;
        xcb_window_t current = XCB_WINDOW_NONE;
    };
    // The next activation request, while the program's events run; none within the deadline.
    std::optional<Activation> next() {
        std::optional<Activation> heard;
        (void)QTest::qWaitFor(
            [&] {
                while (!heard) {
                    const XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(m_connection), &std::free);
                    if (!event) {
                        return false;
                    }
                    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
                        continue;
                    }
                    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                    if (message->type == m_activeWindow) {
                        heard = Activation{message->window, message->data.data32[0], message->data.data32[1],
                                           message->data.data32[2]};
                    }
                }
                return true;
            },
            10000);
        return heard;
    }

    // Gives the focus to the window (none: to no window) and waits until the program knows it.
    bool focus(QWidget* window) {
        const xcb_window_t target =
            window ? static_cast<xcb_window_t>(window->winId()) : xcb_window_t(XCB_WINDOW_NONE);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, target, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        QWindow* handle = window ? window->windowHandle() : nullptr;
        return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == handle; }, 10000);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
};

class WindowActivationTest : public ::testing::Test {
protected:
    WindowActivationTest() {
        for (QWidget* window : {&first, &second, &third}) {
            window->resize(200, 100);
            window->show();
        }
    }
    void SetUp() override {
        ASSERT_TRUE(ear.ready());
        for (QWidget* window : {&first, &second, &third}) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }
    static xcb_window_t id(const QWidget& window) { return static_cast<xcb_window_t>(window.winId()); }

    WindowManagerEar ear;
    QWidget first;
    QWidget second;
    QWidget third;
};

// The request asks as an application, at the server's current time, and names the window that has the
// focus now (none when no window of ours has it), whichever that is.
TEST_F(WindowActivationTest, TheRequestNamesTheWindowThatHasTheFocus) {
    const struct {
        const char* name;
        QWidget* focused;
        QWidget* asked;
    } cases[] = {
        {"the first focused, the second asked for", &first, &second},
        {"the second focused, the first asked for", &second, &first},
        {"the third focused, the second asked for", &third, &second},
        {"none focused", nullptr, &third},
        {"the focused one asked for again", &first, &first},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ear.focus(c.focused));
        WindowActivation::request(c.asked->windowHandle());
        const std::optional<WindowManagerEar::Activation> heard = ear.next();
        ASSERT_TRUE(heard.has_value()) << "no request reached the window manager";
        EXPECT_EQ(heard->window, id(*c.asked));
        EXPECT_EQ(heard->source, 1u) << "from an application";
        EXPECT_EQ(heard->time, uint32_t(XCB_CURRENT_TIME));
        EXPECT_EQ(heard->current, c.focused ? id(*c.focused) : xcb_window_t(XCB_WINDOW_NONE));
    }
}

// A window held out while a dialog runs takes no focus: asking to activate it sends nothing. Requests
// arrive in the order they are sent, so the one heard after it tells whether it was sent.
TEST_F(WindowActivationTest, AWindowThatTakesNoFocusIsNotActivated) {
    ASSERT_TRUE(ear.focus(&first));
    for (const bool heldOut : {true, false, true}) {
        SCOPED_TRACE(heldOut ? "held out" : "let in again");
        second.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, heldOut);
        WindowActivation::request(second.windowHandle());
        WindowActivation::request(third.windowHandle());
        std::optional<WindowManagerEar::Activation> heard = ear.next();
        ASSERT_TRUE(heard.has_value());
        if (!heldOut) {
            EXPECT_EQ(heard->window, id(second));
            heard = ear.next();
            ASSERT_TRUE(heard.has_value());
        }
        EXPECT_EQ(heard->window, id(third)) << "the held-out window was asked for";
        EXPECT_EQ(QGuiApplication::focusWindow(), first.windowHandle());
    }
    second.windowHandle()->setFlag(Qt::WindowDoesNotAcceptFocus, false);
}

// While an alert runs, the program's other windows are held out: a request for one of them reaches no
// window manager until the alert has gone.
TEST_F(WindowActivationTest, TheWindowsAnAlertHoldsOutAreNotActivatedWhileItRuns) {
    ASSERT_TRUE(ear.focus(&first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &first; }, 10000));
    bool asked = false;
    QTimer whileShown;
    QObject::connect(&whileShown, &QTimer::timeout, &first, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        whileShown.stop();
        asked = true;
        WindowActivation::request(second.windowHandle());
        WindowActivation::request(first.windowHandle());
        box->accept();
    });
    whileShown.start(10);
    QtDialogs().showMessage(&first, {QMessageBox::Warning, {}, QStringLiteral("Сообщение"), {}});
    ASSERT_TRUE(asked);
    std::optional<WindowManagerEar::Activation> heard = ear.next();
    ASSERT_TRUE(heard.has_value());
    EXPECT_EQ(heard->window, id(first)) << "a window held out by the alert was asked for";

    // Let in again once the alert has gone.
    WindowActivation::request(second.windowHandle());
    do {
        heard = ear.next();
        ASSERT_TRUE(heard.has_value()) << "the window let in again is not asked for";
    } while (heard->window != id(second));
}

} // namespace

int main(int argc, char** argv) {
    const QTemporaryDir home;
    if (!home.isValid()) {
        return 2;
    }
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    const OwnXServer server;
    if (server.display().empty()) {
        std::fputs("Xvfb did not start\n", stderr);
        return 2;
    }
    g_display = server.display().c_str();
    qputenv("DISPLAY", QByteArray(g_display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
