#include "app/WindowApplication.h"

#include "app/AppDelegate.h"
#include "app/FolderArrival.h"
#include "app/FolderLockKeeper.h"
#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/WindowHandOff.h"
#include "kit/Accessibility.h"
#include "kit/AfterQuestions.h"
#include "kit/ChordKeys.h"
#include "kit/KeyboardMenus.h"
#include "kit/KeysOnHold.h"
#include "kit/Dialogs.h"
#include "kit/ScreenFit.h"
#include "model/Backup.h"
#include "model/DataFolderLock.h"
#include "model/Store.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QLibraryInfo>
#include <QList>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <optional>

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

// The main window, shown again when it was closed, in front.
void showMainWindow(AppDelegate& delegate) {
    if (MainWindow* window = delegate.mainWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

// The main window at "Взаиморасчёты", in front.
void showBalances(AppDelegate& delegate) {
    if (MainSplitViewController* split = delegate.split()) {
        split->select(SidebarSection::Balances);
    }
    showMainWindow(delegate);
}

// The first invoice of the store with exactly this number.
std::optional<QUuid> invoiceNumbered(const Store& store, const QString& number) {
    for (const Invoice& invoice : store.data().invoices) {
        if (invoice.number == number) {
            return invoice.id;
        }
    }
    return std::nullopt;
}

void sayInvoiceNotFound(const QString& number) {
    fail((QStringLiteral("Счёт ") + number + QStringLiteral(" не найден\n")).toUtf8().constData());
}

// Does what a start asked for in the launched application.
WindowReply perform(AppDelegate& delegate, const WindowRequest& request) {
    std::optional<QUuid> invoice;
    if (request.namesInvoice()) {
        invoice = invoiceNumbered(*Store::shared(), request.invoiceNumber);
        if (!invoice) {
            return WindowReply::InvoiceNotFound;
        }
    }
    switch (request.kind) {
    case WindowRequest::Kind::Main:
        showMainWindow(delegate);
        break;
    case WindowRequest::Kind::Editor:
        delegate.openEditor(*invoice, false);
        break;
    case WindowRequest::Kind::Balances:
        showBalances(delegate);
        break;
    case WindowRequest::Kind::EmailSheet:
        delegate.presentEmailSheet(*invoice);
        break;
    }
    return WindowReply::Done;
}

// A command's write is short; a window answers once it has launched (a large data file takes a while).
constexpr int kClaimWaitMs = 10000;
constexpr int kHandOffWaitMs = 30000;

QString holderText(const DataFolderLock& lock) {
    const std::optional<qint64> holder = lock.holder();
    return holder ? QString::number(*holder) : QStringLiteral("?");
}

// The data folder for this window, or the request handed to the window that holds the folder. Absent:
// this process goes on as the folder's window; else the status to end with. A folder no lock file can
// be made in is still this window's once it listens, and its lock is taken when it can be.
std::optional<int> claimFolder(DataFolderLock& lock, WindowServer& server, const QString& serverPath,
                               const WindowRequest& request) {
    const QDeadlineTimer deadline(kClaimWaitMs);
    for (;;) {
        const DataFolderLock::Taking taking = lock.tryLock();
        // A window whose lock file was removed still holds the folder.
        const bool heldByWindow = DataFolderLock::heldByWindow(lock.folder());
        if (!heldByWindow && taking != DataFolderLock::Taking::HeldElsewhere) {
            if (taking == DataFolderLock::Taking::Unavailable) {
                fail((QStringLiteral("Не удалось занять папку данных: ") + lock.unavailableReason() +
                      QLatin1Char('\n'))
                         .toUtf8()
                         .constData());
            }
            if (!server.listen()) {
                fail("Зарник: второй запуск не сможет передать окну свою просьбу (не удалось открыть "
                     "локальный сокет).\n");
            }
            return std::nullopt;
        }
        if (taking == DataFolderLock::Taking::Taken) {
            lock.unlock();
        }
        const WindowHandOff::Sent sent = WindowHandOff::send(serverPath, request, kHandOffWaitMs);
        if (sent.reached) {
            // Never handed twice: the window has the request, whether or not it answered.
            if (!sent.reply) {
                fail(QStringLiteral("Окно Зарник (процесс %1) не ответило на запуск\n")
                         .arg(holderText(lock))
                         .toUtf8()
                         .constData());
                return 1;
            }
            if (*sent.reply == WindowReply::InvoiceNotFound) {
                sayInvoiceNotFound(request.invoiceNumber);
                return 1;
            }
            if (*sent.reply == WindowReply::Waiting) {
                fail(QStringLiteral("Окно Зарник (процесс %1) ждёт, пока data.json перестанет меняться: "
                                    "просьба будет выполнена, когда окно прочитает файл\n")
                         .arg(holderText(lock))
                         .toUtf8()
                         .constData());
            }
            return 0;
        }
        if (deadline.hasExpired()) {
            fail(QStringLiteral("Данные заняты другим процессом Зарник (процесс %1, файл «%2»): окно не "
                                "открыто; повторите запуск, когда он закончит\n")
                     .arg(holderText(lock), lock.filePath())
                     .toUtf8()
                     .constData());
            return 1;
        }
        QThread::msleep(50);
    }
}

const QString kInterruptedRestore = QStringLiteral("Восстановление из архива было прервано");

// Puts back a restore cut off in its swap before the store reads the folder: what was done, to tell
// once the window shows. Absent after an alert when the folder could not be put back: the window then
// does not start, as it would save over the data file kept aside.
std::optional<std::optional<QString>> finishInterruptedRestore(const QString& folder) {
    const Result<std::optional<QString>, Backup::BackupError> finished =
        Backup::finishInterruptedRestore(folder);
    if (finished) {
        if (finished.value()) {
            fail((*finished.value() + QLatin1Char('\n')).toUtf8().constData());
        }
        return finished.value();
    }
    const QString text = finished.error().description();
    fail((text + QLatin1Char('\n')).toUtf8().constData());
    Dialogs::current().showMessage(nullptr,
                                   {QMessageBox::Critical, kInterruptedRestore, kInterruptedRestore, text});
    return std::nullopt;
}

} // namespace

// One window per data folder: a start for a folder another window holds hands its request over and
// ends. A request for an invoice that is not stored ends with status 1 before anything is shown.
int run(int argc, char** argv, const WindowRequest& request) {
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
    KeyboardMenus::install();
    ChordKeys::install();
    ScreenFit::install();
    // Icons the desktop's theme lacks (or all of them, outside a desktop session) come from Adwaita
    // when it is installed.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // The program speaks Russian whatever the locale, and so do Qt's own dialogs and buttons.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
    const QString folder = Store::supportDir();
    const QString serverPath = DataFolderLock::windowServerPath(folder);
    // Released after the store has ended (the delegate goes first).
    DataFolderLock lock(folder);
    WindowServer server(serverPath);
    if (const std::optional<int> status = claimFolder(lock, server, serverPath, request)) {
        return *status;
    }
    const std::optional<std::optional<QString>> restoreNotice = finishInterruptedRestore(folder);
    if (!restoreNotice) {
        return 1;
    }
    AppDelegate delegate;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                     [&delegate] { delegate.applicationWillTerminate(); });
    const Store& store = delegate.loadStore();
    if (request.namesInvoice() && !invoiceNumbered(store, request.invoiceNumber)) {
        sayInvoiceNotFound(request.invoiceNumber);
        return 1;
    }
    delegate.applicationDidFinishLaunching();
    // The lock file may vanish (a clean-up tool) or could not be made (a full disk): taken again meanwhile.
    const auto mainWindow = [&delegate]() -> QWidget* { return delegate.mainWindow(); };
    FolderLockKeeper lockKeeper(lock, mainWindow);
    // A folder that appears at the path later (a link's stick plugged in, a mount over the path) is
    // the window's once its lock is held: commands find the window at the folder's own socket too.
    // Its editors show the data they were opened on: they close when the window takes another file.
    FolderArrival arrival(delegate.loadStore(), mainWindow, [&delegate] {
        const int open = delegate.openEditorCount();
        // The alert that says why they closed takes the keys straight from them.
        if (open > 0) {
            KeysOnHold::untilTheNextWindow();
        }
        delegate.closeAllEditors();
        return open;
    });
    // One that came while a question was open is taken as soon as the question is answered, before the
    // keys go back to an editor that would close for it.
    const AfterQuestions afterQuestions([&] {
        if (lock.isLocked()) {
            arrival.check();
        }
    });
    lockKeeper.whenHeld([&] {
        server.listenAlso(DataFolderLock::windowServerPath(folder));
        arrival.check();
    });
    lockKeeper.start();
    arrival.watch();
    // Once the event loop runs; the settlements a moment later, when the main window has settled.
    const int delayMs = request.kind == WindowRequest::Kind::Balances ? 600 : 0;
    QTimer::singleShot(delayMs, &delegate, [&delegate, request] { perform(delegate, request); });
    if (const std::optional<QString>& notice = *restoreNotice) {
        QTimer::singleShot(0, &delegate, [&delegate, text = *notice] {
            Dialogs::current().showMessage(
                delegate.mainWindow(),
                {QMessageBox::Information, kInterruptedRestore, kInterruptedRestore, text});
        });
    }
    // A command is answered from the data on disk: a data file that arrived is taken first. One still
    // being written, or waiting for a sheet open in the window, is answered at once with that word,
    // and carried out once the file is taken.
    server.setHandler([&](const WindowRequest& handed) {
        if (lock.keep()) {
            server.listenAlso(DataFolderLock::windowServerPath(folder));
            if (arrival.standing() != FolderArrival::Standing::Current) {
                arrival.whenCurrent([&delegate, handed] { perform(delegate, handed); });
                return WindowReply::Waiting;
            }
        }
        return perform(delegate, handed);
    });
    QApplication::exec();
    server.close();
    return 0;
}

} // namespace WindowApplication
