#include "app/WindowApplication.h"

#include "app/AppDelegate.h"
#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "kit/Accessibility.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QTranslator>

#include <functional>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace WindowApplication {

namespace {

const char kNoDisplay[] =
    "Зарник: не удалось открыть окно — нет графического дисплея (не заданы DISPLAY и WAYLAND_DISPLAY).\n"
    "Запустите программу в графическом сеансе или с одной из команд командной строки (см. README).\n";

const char kDisplayUnreachable[] =
    "Зарник: не удалось открыть окно — графический дисплей не отвечает.\n"
    "Запустите программу в графическом сеансе или с одной из команд командной строки (см. README).\n";

// The platform Qt will use: the -platform argument, else QT_QPA_PLATFORM; empty: Qt's choice.
QByteArray platformName(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return QByteArray(argv[i + 1]);
        }
    }
    return qgetenv("QT_QPA_PLATFORM");
}

// Without a display Qt would abort with a core dump; platforms such as "offscreen" need none.
bool hasDisplayFor(const QByteArray& platform) {
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (platform.isEmpty()) {
        return x11 || wayland;
    }
    if (platform.startsWith("xcb")) {
        return x11;
    }
    if (platform.startsWith("wayland")) {
        return wayland;
    }
    return true;
}

void fail(const char* message) {
    std::fputs(message, stderr);
}

QtMessageHandler qtHandler = nullptr;

// A display that is named but does not answer ends in Qt's fatal message: say so plainly instead.
void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        fail(kDisplayUnreachable);
        std::_Exit(1);
    }
    if (qtHandler) {
        qtHandler(type, context, text);
    }
}

// The main window at "Взаиморасчёты", brought to the front; only brought forward without it.
void showBalances(AppDelegate& delegate) {
    if (MainSplitViewController* split = delegate.split()) {
        split->select(SidebarSection::Balances);
    }
    if (MainWindow* window = delegate.mainWindow()) {
        window->raise();
        window->activateWindow();
    }
}

// Holds what the window options ask for until the launch has finished: loading the store may spin a
// local event loop, in which queued work would run before the main window exists and end up behind it.
class LaunchQueue {
public:
    void post(std::function<void()> work) {
        if (m_launched) {
            work();
        } else {
            m_pending.append(std::move(work));
        }
    }

    // Runs the held work once the event loop has started.
    void launched() {
        m_launched = true;
        for (std::function<void()>& work : m_pending) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        }
        m_pending.clear();
    }

private:
    bool m_launched = false;
    QList<std::function<void()>> m_pending;
};

WindowActions actionsOf(AppDelegate& delegate, LaunchQueue& queue) {
    return WindowActions{
        .openEditor =
            [&](const QUuid& id) { queue.post([&delegate, id] { delegate.openEditor(id, false); }); },
        .presentEmailSheet =
            [&](const QUuid& id) { queue.post([&delegate, id] { delegate.presentEmailSheet(id); }); },
        .showBalances = [&] { queue.post([&delegate] { showBalances(delegate); }); },
    };
}

} // namespace

// The command runs first, so one that fails (an unknown invoice) exits before anything is shown; what it
// asks of the windows runs once the launch has finished.
int run(int argc, char** argv, const Dispatch::WindowCommand& command) {
    if (!hasDisplayFor(platformName(argc, argv))) {
        fail(kNoDisplay);
        return 1;
    }
    qtHandler = qInstallMessageHandler(startupMessageHandler);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    QCoreApplication::setApplicationVersion(QStringLiteral(ZARNIK_VERSION));
    // Alerts are titled with it, and the desktop names the program by it.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Зарник"));
    Accessibility::install();
    // Icons the desktop's theme lacks (or all of them, outside a desktop session) come from Adwaita
    // when it is installed.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // The program speaks Russian whatever the locale, and so do Qt's own dialogs and buttons.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
    AppDelegate delegate;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    LaunchQueue queue;
    if (command) {
        const int status = command(actionsOf(delegate, queue));
        if (status != 0) {
            return status;
        }
    }
    delegate.applicationDidFinishLaunching();
    queue.launched();
    QApplication::exec();
    return 0;
}

} // namespace WindowApplication
