/*
 * Pins down the one-line text format of window requests and replies, then the local-socket
 * conversation that carries them from a starting process to a window already listening. The format
 * tests work on byte strings alone, while the server tests use a socket in a fresh temporary
 * folder. The server answers from this thread's event loop, so a test that waits for it keeps
 * calling processEvents, and a client that blocks for its answer runs on another thread or in
 * another process. Those waits carry deadlines, so a hang ends as a failure.
 */
#include "app/WindowHandOff.h"
#include "model/DataFolderLock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Kind = WindowRequest::Kind;

TEST(WindowRequestTest, EveryRequestComesBackAsItWasSent) {
    // The awkward values matter here. If the percent sign were sent as it is, "%41" would come
    // back as "A". An editor request with an empty number must also survive, although the next
    // test refuses "editor" with no value, so the encoding has to mark an empty number somehow.
    const WindowRequest requests[] = {
        {Kind::Main, {}},
        {Kind::Balances, {}},
        {Kind::Editor, QStringLiteral("17")},
        {Kind::Editor, QStringLiteral("СЧ-2026/05 от 1 марта")},
        {Kind::EmailSheet, QStringLiteral("100% 50+50 %41 \\ ~")},
        {Kind::Editor, QString()},
    };
    for (const WindowRequest& request : requests) {
        SCOPED_TRACE(request.encoded().toStdString());
        const QByteArray line = request.encoded();
        EXPECT_TRUE(line.endsWith('\n'));
        // The line end closes the message, so one inside the value would cut the request short.
        EXPECT_EQ(line.count('\n'), 1);
        // Only printable ASCII may travel, so the Cyrillic number has to be escaped. Bytes from
        // 0x80 up fail this check whether char is signed or not, and int(c) prints the code
        // instead of a raw byte.
        for (const char c : line) {
            EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
        }
        EXPECT_EQ(WindowRequest::decoded(line), request);
    }
}

TEST(WindowRequestTest, AnythingButOneWellFormedLineIsRefused) {
    // Matching is strict: a capital letter, a doubled space or a carriage return is enough to
    // refuse a line. Escaping is required, not optional, which is why "1 7" with a raw space
    // fails. The bytes FF and FE can't occur in UTF-8, and %0A is a correct escape that would
    // still put a line end into the number.
    const char* const lines[] = {
        "",
        "\n",
        "zarnik-window/1 main",     // no line end
        "zarnik-window/1 main\n\n", // something after it
        "zarnik-window/1 main\nzarnik-window/1 balances\n",
        "zarnik-window/2 main\n", // another version
        "zarnik-window/1 Main\n",
        "zarnik-window/1 window\n",
        "zarnik-window/1 main 17\n", // a value where none belongs
        "zarnik-window/1 editor\n",  // no value where one belongs
        "zarnik-window/1 editor 17 18\n",
        "zarnik-window/1 editor 1 7\n",
        "zarnik-window/1 editor 17\r\n",
        "zarnik-window/1 editor %4\n", // a cut escape
        "zarnik-window/1 editor %zz\n",
        "zarnik-window/1 editor a/b\n",    // not escaped
        "zarnik-window/1 editor %FF%FE\n", // no UTF-8
        "zarnik-window/1 editor %0A\n",    // a control character inside
        "zarnik-window/1  editor 17\n",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(WindowRequest::decoded(QByteArray(line)), std::nullopt);
    }
    // Replies follow the same framing as requests: the line end must be there and nothing may come
    // after it.
    EXPECT_EQ(WindowReplies::decoded("done"), std::nullopt);
    EXPECT_EQ(WindowReplies::decoded("done\nx"), std::nullopt);
    EXPECT_EQ(WindowReplies::decoded(WindowReplies::encoded(WindowReply::InvoiceNotFound)),
              WindowReply::InvoiceNotFound);
}

// A peer of the server's, in this process: what it sends, then what came back before the server
// closed the connection.
QByteArray exchange(const QString& path, const QByteArray& sent) {
    QLocalSocket socket;
    socket.connectToServer(path);
    // This can block although the server lives on the same thread, because the system completes a
    // connection to a listening socket before the server accepts it.
    if (!socket.waitForConnected(10000)) {
        ADD_FAILURE() << "no connection";
        return {};
    }
    socket.write(sent);
    socket.flush();
    QByteArray received;
    const QDeadlineTimer deadline(30000);
    // The loop waits for the connection to close and not for bytes, so an empty result means the
    // server hung up without a word, not that its answer is still on the way.
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        received += socket.readAll();
    }
    received += socket.readAll();
    EXPECT_FALSE(deadline.hasExpired()) << "the server kept the connection open";
    return received;
}

// A socket bound at the path (and left there when closed); -1 when that failed.
int unixSocketAt(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Copies at most one byte less than the field holds, so the zeroed last byte still ends the
    // name. With the 108 bytes of Linux that leaves 107 for the path.
    std::memcpy(address.sun_path, name.constData(),
                std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return -1;
    }
    return fd;
}

class WindowServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // folder.
        ASSERT_TRUE(folder.isValid());
        path = folder.filePath(QStringLiteral("window.socket"));
    }

    QTemporaryDir folder;
    QString path;
};

TEST_F(WindowServerTest, AnswersWellFormedRequestsAndDropsTheRest) {
    WindowServer server(path);
    ASSERT_TRUE(server.listen());
    // Only the user may reach the socket at all.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Masks the group and other bits: 0600 leaves 0, while 0755 would leave 055.
    EXPECT_EQ(status.st_mode & 077, 0u);

    QList<WindowRequest> handled;
    server.setHandler([&](const WindowRequest& request) {
        handled.append(request);
        // Number 17 stands for a known invoice, so 99 gives InvoiceNotFound, and a request that
        // names no invoice, such as Balances, gives Done.
        return request.invoiceNumber == QStringLiteral("17") || !request.namesInvoice()
                   ? WindowReply::Done
                   : WindowReply::InvoiceNotFound;
    });
    struct Case {
        QByteArray sent;
        QByteArray answer;
    };
    // The last three must be dropped without a reply. Two good lines sent together are refused as
    // a whole, the first one included. The 5000 bytes hold no line end, so the server has to give
    // up by itself, or exchange would run into its deadline.
    const Case cases[] = {
        {WindowRequest{Kind::Editor, QStringLiteral("17")}.encoded(), "done\n"},
        {WindowRequest{Kind::EmailSheet, QStringLiteral("99")}.encoded(), "invoice-not-found\n"},
        {WindowRequest{Kind::Balances, {}}.encoded(), "done\n"},
        {"zarnik-window/1 editor 17\nzarnik-window/1 main\n", ""},
        {"GET / HTTP/1.0\n", ""},
        {QByteArray(5000, 'a'), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent.left(60).toStdString());
        EXPECT_EQ(exchange(path, c.sent), c.answer);
    }
    // Three calls for six exchanges show that the refused input never got to the handler. The
    // check is fatal because the next line indexes the list.
    ASSERT_EQ(handled.size(), 3);
    EXPECT_EQ(handled[0], (WindowRequest{Kind::Editor, QStringLiteral("17")}));
}

TEST_F(WindowServerTest, ARequestBeforeTheHandlerWaitsForIt) {
    WindowServer server(path);
    ASSERT_TRUE(server.listen());
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(10000));
    socket.write(WindowRequest{Kind::Main, {}}.encoded());
    socket.flush();
    // Gives the server passes through the event loop to accept the connection and read the line
    // while it has no handler.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(socket.bytesAvailable(), 0);
    int calls = 0;
    // Setting the handler has to be enough to release the waiting request, since the client sends
    // nothing more.
    server.setHandler([&](const WindowRequest&) {
        ++calls;
        return WindowReply::Done;
    });
    const QDeadlineTimer deadline(30000);
    while (!socket.canReadLine() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(socket.readLine(), QByteArray("done\n"));
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowServerTest, ASocketLeftByAnEndedWindowIsReplacedAndTheHandOffReachesTheNewOne) {
    // What a window that was killed leaves: a socket file nobody listens at.
    const int left = unixSocketAt(path);
    ASSERT_GE(left, 0);
    ::close(left);
    ASSERT_TRUE(QFileInfo::exists(path));
    // Nobody accepts at the leftover file, so the connection is refused and reached stays false.
    // The file still occupies the path when listen is called next, and a plain bind there would
    // fail.
    EXPECT_FALSE(WindowHandOff::send(path, WindowRequest{}, 2000).reached);
    WindowServer server(path);
    ASSERT_TRUE(server.listen());
    server.setHandler([](const WindowRequest&) { return WindowReply::InvoiceNotFound; });
    // The blocking hand-off needs the server answering meanwhile: it runs on a thread of its own.
    std::optional<WindowReply> reply;
    // The flag only ends the loop below. The reply itself is a plain variable, and reading it is
    // sound because join comes first.
    std::atomic<bool> sent = false;
    std::thread sender([&] {
        reply = WindowHandOff::send(path, WindowRequest{Kind::Editor, QStringLiteral("5")}, 30000).reply;
        sent = true;
    });
    const QDeadlineTimer deadline(30000);
    while (!sent && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    sender.join();
    EXPECT_EQ(reply, WindowReply::InvoiceNotFound);
}

// A window that takes the request and never answers: the start knows the request is there and does not
// hand it again.
TEST_F(WindowServerTest, AHandOffThatGetsNoAnswerSaysSo) {
    QLocalServer silent;
    // The system queues the connection and the bytes even though nothing here accepts them. No
    // answer is expected, so send may block this thread until its 500 ms are over.
    ASSERT_TRUE(silent.listen(path));
    const WindowHandOff::Sent sent = WindowHandOff::send(path, WindowRequest{}, 500);
    EXPECT_TRUE(sent.reached);
    EXPECT_EQ(sent.reply, std::nullopt);
}

// Another user's process that reaches the socket (here, as root, the socket is opened to everybody)
// is not heard: its request goes unanswered and the connection is closed.
TEST_F(WindowServerTest, AnotherUsersRequestIsNotHeard) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // QTemporaryDir makes its folder for the owner alone, so another user needs search permission
    // here and write permission on the socket below. With both granted, file permissions no longer
    // keep the peer out, and the server itself has to turn it away.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    WindowServer server(path);
    ASSERT_TRUE(server.listen());
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
    int calls = 0;
    server.setHandler([&](const WindowRequest&) {
        ++calls;
        return WindowReply::Done;
    });
    // Both byte arrays are built before the fork, so the child needs no Qt calls or allocation.
    const QByteArray request = WindowRequest{Kind::Main, {}}.encoded();
    const QByteArray name = QFile::encodeName(path);
    // The child drops its group before its user, because without root it could no longer change
    // the group. It leaves through _exit, which skips the destructors and exit handlers that
    // belong to the parent, such as the removal of the folder.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only plain system calls here: 0 when the server answered nothing and hung up, 1 when it
        // answered, 2 when the peer could not even connect.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(),
                    std::min<size_t>(name.size(), sizeof(address.sun_path) - 1));
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::_exit(2);
        }
        if (::write(fd, request.constData(), static_cast<size_t>(request.size())) != request.size()) {
            ::_exit(2);
        }
        // The read blocks until the server answers or closes. End of file gives 0, and an error
        // such as a reset connection counts as no answer too.
        char answer[64];
        ::_exit(::read(fd, answer, sizeof(answer)) > 0 ? 1 : 0);
    }
    ASSERT_GT(child, 0);
    // If the deadline passes first, this value stays, and -1 does not read as a normal exit, so
    // the assertion below fails.
    int status = -1;
    const QDeadlineTimer deadline(30000);
    // Polls without blocking, since the server the child is waiting for runs on this thread.
    while (::waitpid(child, &status, WNOHANG) == 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(calls, 0);
}

// A window whose lock file was removed still listens: a second start that takes a fresh lock hands its
// request over all the same, and lets the lock go.
TEST_F(WindowServerTest, AStartThatTakesTheLockOfAListeningWindowHandsOver) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0700), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARNIK_DATA_DIR"), data.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The started program gets the runtime folder through its own environment. This process takes
    // on the same value just while it works out the socket path, so that both sides arrive at the
    // same one.
    const QByteArray formerRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
    WindowServer server(DataFolderLock::windowServerPath(data.path()));
    qputenv("XDG_RUNTIME_DIR", formerRuntime);
    // Only the socket is set up and no lock file is made in the data folder, so the started
    // program finds the lock free while a window listens.
    ASSERT_TRUE(server.listen());
    QList<WindowRequest> handled;
    server.setHandler([&](const WindowRequest& request) {
        handled.append(request);
        return WindowReply::Done;
    });

    QProcess start;
    start.setProcessEnvironment(environment);
    start.start(QStringLiteral(ZARNIK_BINARY), {});
    const QDeadlineTimer deadline(60000);
    while (start.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // FAIL leaves the test at once, so the process is ended and waited for first.
    if (start.state() != QProcess::NotRunning) {
        start.kill();
        start.waitForFinished();
        FAIL() << "the second start went on as the folder's window";
    }
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    // Started without arguments, the program must hand over the default request, exactly once.
    EXPECT_EQ(handled, QList<WindowRequest>{WindowRequest{}});
    EXPECT_FALSE(QFileInfo::exists(QDir(data.path()).filePath(DataFolderLock::fileName())));
}

} // namespace
