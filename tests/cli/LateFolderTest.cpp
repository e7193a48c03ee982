// A window started before its data folder could be reached, with real processes of the program: the
// folder that appears later (a link's stick plugged in, a stick mounted over the path) is read by the
// window, which answers for it at its socket, and nothing is written over its data.json unread.

#include "cli/CommandRunner.h"
#include "cli/SmallDisk.h"
#include "model/DataFolderLock.h"
#include "model/RecordCoding.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Three invoices and two counterparties: more than a window that started empty holds. The same bytes
// at each call.
const QByteArray& stickData() {
    static const QByteArray bytes = [] {
        AppData data;
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        for (const char* number : {"1", "2", "3"}) {
            Invoice invoice;
            invoice.number = QString::fromLatin1(number);
            data.invoices.append(invoice);
        }
        for (const char* name : {"ООО Ромашка", "ООО Лютик"}) {
            Counterparty counterparty;
            counterparty.name = QString::fromUtf8(name);
            data.counterparties.append(counterparty);
        }
        return encodeAppData(data);
    }();
    return bytes;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class LateFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("run")),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QDir().mkdir(path(QStringLiteral("after"))));
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("ZARNIK_DATA_DIR"), path(QStringLiteral("data")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        m_env.insert(QStringLiteral("ZARNIK_DEFAULTS_DOMAIN"),
                     QStringLiteral("zarnik-test-") + QUuid::createUuid().toString(QUuid::Id128));
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The test asks the window's socket in the same runtime folder.
        m_formerRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", path(QStringLiteral("run")).toUtf8());
    }

    void TearDown() override {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished();
        }
        qputenv("XDG_RUNTIME_DIR", m_formerRuntime);
    }

    QString path(const QString& name) const { return m_root.filePath(name); }
    QByteArray after(const QString& name) const {
        return contentOf(QDir(path(QStringLiteral("after"))).filePath(name));
    }

    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    QByteArray m_formerRuntime;
    QProcess m_window;
};

const QString kWindowRefusal =
    QStringLiteral("Данные открыты в окне Зарник (процесс %1): закройте его и повторите команду\n");

// The data folder is a link to a stick that is not plugged in when the window starts.
TEST_F(LateFolderTest, AWindowWhoseLinkFindsItsStickLaterReadsItAndAnswersForIt) {
    const QString stick = path(QStringLiteral("stick"));
    const QString data = path(QStringLiteral("data"));
    ASSERT_TRUE(QFile::link(stick, data));
    m_window.setProcessEnvironment(m_env);
    m_window.start(QStringLiteral(ZARNIK_BINARY), {});
    ASSERT_TRUE(m_window.waitForStarted(30000));
    const QDeadlineTimer listening(60000);
    while (!DataFolderLock::heldByWindow(data)) {
        ASSERT_FALSE(listening.hasExpired()) << "the window never listened";
        ASSERT_EQ(m_window.state(), QProcess::Running) << m_window.readAllStandardError().toStdString();
        QThread::msleep(50);
    }

    ASSERT_TRUE(QDir().mkdir(stick));
    const QString dataFile = QDir(stick).filePath(QStringLiteral("data.json"));
    {
        QFile out(dataFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(stickData());
    }
    DataFolderLock probe(stick);
    const QDeadlineTimer locked(60000);
    while (probe.holder() != m_window.processId()) {
        ASSERT_FALSE(locked.hasExpired()) << "the window never took the stick's folder";
        QThread::msleep(50);
    }

    const CommandRun editor = runZarnik({QStringLiteral("--editor"), QStringLiteral("3")}, m_env);
    EXPECT_EQ(editor.status, 0) << editor.err.toStdString();
    const CommandRun duplicate = runZarnik({QStringLiteral("--duplicate"), QStringLiteral("1")}, m_env);
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_EQ(duplicate.err, kWindowRefusal.arg(m_window.processId()));
    EXPECT_EQ(contentOf(dataFile), stickData());
    m_window.kill();
    m_window.waitForFinished();
    EXPECT_EQ(contentOf(dataFile), stickData());
}

// The data folder is a plain path, and a stick is mounted over it after the window started there.
TEST_F(LateFolderTest, AWindowWhoseFolderIsCoveredByAMountReadsTheMountedOne) {
    if (!smallDisksAvailable()) {
        GTEST_SKIP() << "this kernel gives no user namespaces, so no mount of the test's own";
    }
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("disk"))));
    AppData first;
    first.paymentsMigrationDone = first.vatMigrationDone = first.partialPaidMigrationDone = true;
    Invoice invoice;
    invoice.number = QStringLiteral("1");
    first.invoices.append(invoice);
    const QString firstData = path(QStringLiteral("first.json"));
    const QString stickFile = path(QStringLiteral("stick.json"));
    for (const auto& [file, bytes] :
         {std::pair{firstData, encodeAppData(first)}, std::pair{stickFile, stickData()}}) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const QString script = QStringLiteral(
        "mkdir \"$0/data\" \"$0/stick\" && mkdir -m 700 \"$0/run\" && cp \"$1\" \"$0/data/data.json\" && "
        "cp \"$2\" \"$0/stick/data.json\" || exit 98\n"
        "out=$4\n"
        "export ZARNIK_DATA_DIR=\"$0/data\" XDG_RUNTIME_DIR=\"$0/run\" QT_QPA_PLATFORM=offscreen\n"
        "\"$3\" 2>\"$out/window.err\" & window=$!\n"
        "until [ -s \"$0/data/zarnik.lock\" ] && ls \"$0/run\"/zarnik-*.socket >/dev/null 2>&1; do\n"
        "  kill -0 $window 2>/dev/null || exit 90; sleep 0.05\n"
        "done\n"
        "mount --bind \"$0/stick\" \"$0/data\" || exit 97\n"
        "until [ -s \"$0/data/zarnik.lock\" ]; do kill -0 $window 2>/dev/null || exit 91; sleep 0.05; done\n"
        "step() { name=$1; shift; \"$@\" 2>\"$out/$name.err\"; echo $? >\"$out/$name.status\"; }\n"
        "step editor \"$3\" --editor 3\n"
        "step duplicate \"$3\" --duplicate 1\n"
        "kill $window; wait $window\n"
        "cp \"$0/data/data.json\" \"$out/\" && ls \"$0/data\" >\"$out/items\"\n");
    const CommandRun run =
        runOnSmallDisk(path(QStringLiteral("disk")), 8, script,
                       {firstData, stickFile, QStringLiteral(ZARNIK_BINARY), path(QStringLiteral("after"))},
                       QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(run.status, 0) << run.err.toStdString() << after(QStringLiteral("window.err")).toStdString();
    EXPECT_EQ(after(QStringLiteral("editor.status")), "0\n")
        << after(QStringLiteral("editor.err")).toStdString();
    EXPECT_EQ(after(QStringLiteral("duplicate.status")), "1\n");
    EXPECT_TRUE(QString::fromUtf8(after(QStringLiteral("duplicate.err")))
                    .startsWith(QStringLiteral("Данные открыты в окне Зарник (процесс ")))
        << after(QStringLiteral("duplicate.err")).toStdString();
    EXPECT_EQ(after(QStringLiteral("data.json")), stickData());
    EXPECT_EQ(after(QStringLiteral("items")), "data.json\nzarnik.lock\n")
        << "a copy beside it, though nothing changed";
}

} // namespace
