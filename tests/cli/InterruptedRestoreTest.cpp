// A restore cut off (a kill, a power cut) and the program's next start: the first command that reads or
// writes the data folder, and the window, put the old items back before anything else, say so once,
// and leave nothing of the restore behind.

#include "TestSupport.h"
#include "cli/CommandRunner.h"
#include "model/ArchiveTestSupport.h"
#include "model/Backup.h"
#include "model/DataFolderLock.h"
#include "model/FaultyFileSystem.h"
#include "model/RecordCoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace {

const QString kPutBack = QStringLiteral("Восстановление из архива было прервано на середине; прежние файлы "
                                        "папки данных возвращены на место, восстановленные удалены.\n");
const QString kNothingMoved = QStringLiteral("Восстановление из архива было прервано до замены файлов: папка "
                                             "данных не изменена, его временные файлы удалены.\n");

class InterruptedRestoreTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_TRUE(m_runtime.isValid() && m_files.isValid());
        m_formerRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        m_oldData = dataWith(QStringLiteral("12"));
        fillFolder();
        m_archive = m_files.filePath(QStringLiteral("archive.zip"));
        writeZip(m_archive, {{QStringLiteral("data.json"), dataWith(QStringLiteral("77"))},
                             {QStringLiteral("stamp.png"), "new stamp"},
                             {QStringLiteral("itemphotos/new.jpg"), "new photo"}});
    }

    void TearDown() override {
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished();
        }
        qputenv("XDG_RUNTIME_DIR", m_formerRuntime);
        TempDataDirTest::TearDown();
    }

    void fillFolder() const {
        writeFile(QStringLiteral("data.json"), m_oldData);
        writeFile(QStringLiteral("stamp.png"), "old stamp");
        writeFileAt(filePath(QStringLiteral("itemphotos/old.jpg")), "old photo");
    }

    QByteArray dataWith(const QString& number) const {
        AppData data;
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        data.settings.autoBackup.folder = m_files.filePath(QStringLiteral("safety"));
        Invoice invoice;
        invoice.number = number;
        data.invoices.append(invoice);
        return encodeAppData(data);
    }

    static QProcessEnvironment environment() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }

    // Every item of the data folder with the bytes of each file, a line each.
    QStringList tree() const {
        QStringList lines;
        QDirIterator it(dataDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            const bool isFile = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
            lines.append(QDir(dataDir()).relativeFilePath(path) + QStringLiteral(": ") +
                         (isFile ? QString::fromUtf8(file.readAll()) : QStringLiteral("(folder)")));
        }
        lines.sort();
        return lines;
    }

    // Runs the restore in this process until the file operation `pick` chooses among those of a whole
    // restore, and stops there as a killed process would.
    void cutRestoreAt(const std::function<int(const QStringList& operations)>& pick) {
        const QStringList before = tree();
        int at = 0;
        {
            // The same restore in a copy of the folder tells which operation that is.
            QTemporaryDir copy;
            ASSERT_TRUE(copy.isValid());
            ASSERT_EQ(runTool(QStringLiteral("cp"),
                              {QStringLiteral("-a"), dataDir() + QStringLiteral("/."), copy.path()}),
                      0);
            FaultyFileSystem recorder(1 << 30, FaultyFileSystem::Fault::Stop);
            Store store(copy.path());
            const FileSystem::Use use(recorder);
            ASSERT_TRUE(Backup::restore(m_archive, store));
            at = pick(recorder.operations());
        }
        ASSERT_GT(at, 0);
        FaultyFileSystem stopping(at, FaultyFileSystem::Fault::Stop);
        Store store(dataDir());
        const FileSystem::Use use(stopping);
        (void)Backup::restore(m_archive, store);
        ASSERT_NE(tree(), before);
    }

    CommandRun run(const QStringList& args) const { return runZarnik(args, environment()); }

    QString outPath(const QString& name) const { return m_files.filePath(name); }

    void startWindow() { startWindowHolding(m_window, environment(), dataDir()); }

    QString windowErrors() {
        m_window.kill();
        m_window.waitForFinished();
        return QString::fromUtf8(m_window.readAllStandardError());
    }

    QString m_archive;
    QByteArray m_oldData;

private:
    QTemporaryDir m_runtime;
    QTemporaryDir m_files;
    QByteArray m_formerRuntime;
    QProcess m_window;
};

// Right after the operation that starts with `prefix` and names `part`.
std::function<int(const QStringList&)> after(const QString& prefix, const QString& part) {
    return [=](const QStringList& operations) {
        const int index = indexOf(operations, prefix, part);
        return index == 0 ? 0 : index + 1;
    };
}

// Right after the rename that brings the archive's data.json in.
int afterTheArchivesDataFile(const QStringList& operations) {
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const QStringList fields = operations[i].split(QLatin1Char(' '));
        if (fields.size() == 3 && fields[0] == QStringLiteral("rename") &&
            fields[1].contains(QStringLiteral("/.zarnik-restore-")) &&
            fields[2].endsWith(QStringLiteral("/data.json"))) {
            return int(i) + 2;
        }
    }
    return 0;
}

struct Cut {
    const char* what;
    std::function<int(const QStringList&)> at;
    QString told;
};

// Where a kill leaves the folder: without data.json (its old one aside), mixed (the archive's data.json
// with the old stamp and photos aside), or untouched with the archive half unpacked beside it.
const QList<Cut>& cuts() {
    static const QList<Cut> list{
        {"after the first rename of the swap",
         after(QStringLiteral("rename "), QStringLiteral("/data.json ")), kPutBack},
        {"after a later rename", afterTheArchivesDataFile, kPutBack},
        {"while the archive is unpacked", after(QStringLiteral("write"), QString()), kNothingMoved},
    };
    return list;
}

// The first command after the cut, reading or writing, works on the folder as it was before the restore
// and says once what it found and did; the next one says nothing.
TEST_F(InterruptedRestoreTest, TheFirstCommandPutsTheFolderBackAndSaysSoOnce) {
    const QStringList before = tree();
    const QString pdf = outPath(QStringLiteral("12.pdf"));
    const QString archives = outPath(QStringLiteral("archives"));
    ASSERT_TRUE(QDir().mkpath(archives));
    const struct {
        const char* what;
        QStringList args;
        bool writes;
    } commands[] = {
        {"a document of invoice 12", {QStringLiteral("--render"), QStringLiteral("12"), pdf}, false},
        {"an archive", {QStringLiteral("--backup"), archives}, false},
        {"a copy of invoice 12", {QStringLiteral("--duplicate"), QStringLiteral("12")}, true},
    };
    for (const Cut& cut : cuts()) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(cut.what) + "; " + command.what);
            QDir(dataDir()).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(dataDir()));
            fillFolder();
            ASSERT_EQ(tree(), before);
            cutRestoreAt(cut.at);

            const CommandRun first = run(command.args);
            EXPECT_EQ(first.status, 0) << first.err.toStdString();
            EXPECT_EQ(first.err, cut.told);
            QStringList now = tree();
            if (command.writes) {
                const AppData data = decodeAppData(readFile(QStringLiteral("data.json")));
                ASSERT_EQ(data.invoices.size(), 2);
                EXPECT_EQ(data.invoices[0].number, QStringLiteral("12"));
                now.removeIf(
                    [](const QString& line) { return line.startsWith(QStringLiteral("data.json: ")); });
                QStringList expected = before;
                expected.removeIf(
                    [](const QString& line) { return line.startsWith(QStringLiteral("data.json: ")); });
                EXPECT_EQ(now, expected);
            } else {
                EXPECT_EQ(now, before);
            }
            const CommandRun second = run({QStringLiteral("--render"), QStringLiteral("12"), pdf});
            EXPECT_EQ(second.status, 0) << second.err.toStdString();
            EXPECT_EQ(second.err, QString());
        }
    }
}

// A window started on the cut folder reads the old data (a second start's request for invoice 12 is
// answered from it) and tells what it did.
TEST_F(InterruptedRestoreTest, TheWindowPutsTheFolderBackBeforeItReadsIt) {
    const QStringList before = tree();
    cutRestoreAt(cuts().first().at);
    startWindow();
    const CommandRun editor = run({QStringLiteral("--editor"), QStringLiteral("12")});
    EXPECT_EQ(editor.status, 0) << editor.err.toStdString();
    EXPECT_EQ(tree().filter(QStringLiteral(".zarnik-restore-")), QStringList());
    EXPECT_EQ(windowErrors().count(kPutBack), 1);
    QStringList now = tree();
    now.removeIf([](const QString& line) { return line.startsWith(DataFolderLock::fileName()); });
    EXPECT_EQ(now, before);
}

// A restore after the cut puts the folder back first: its safety archive holds the folder as it was.
TEST_F(InterruptedRestoreTest, ARestoreAfterTheCutKeepsTheFolderAsItWasInItsSafetyArchive) {
    cutRestoreAt(cuts().first().at);
    const CommandRun restored = run({QStringLiteral("--restore"), m_archive});
    ASSERT_EQ(restored.status, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.err, kPutBack);
    const QString prefix = QStringLiteral("OK: восстановлено; страховка: ");
    ASSERT_TRUE(restored.out.startsWith(prefix)) << restored.out.toStdString();
    const QString safety = restored.out.mid(prefix.size()).trimmed();
    EXPECT_EQ(zipEntry(safety, QStringLiteral("data.json")), m_oldData);
    EXPECT_EQ(zipEntry(safety, QStringLiteral("stamp.png")), "old stamp");
    EXPECT_EQ(zipEntry(safety, QStringLiteral("itemphotos/old.jpg")), "old photo");
    EXPECT_EQ(decodeAppData(readFile(QStringLiteral("data.json"))).invoices.value(0).number,
              QStringLiteral("77"));
    EXPECT_EQ(tree().filter(QStringLiteral(".zarnik-restore-")), QStringList());
}

// A reading command leaves the folder of a restore under way alone, whoever holds it: a command by its
// lock, or a window whose lock file is gone by its socket.
TEST_F(InterruptedRestoreTest, AReadingCommandLeavesARestoreUnderWayAlone) {
    const QString archives = outPath(QStringLiteral("archives"));
    ASSERT_TRUE(QDir().mkpath(archives));
    const struct {
        const char* what;
        QStringList args;
    } commands[] = {
        {"a document", {QStringLiteral("--render"), QStringLiteral("12"), outPath(QStringLiteral("12.pdf"))}},
        {"an archive", {QStringLiteral("--backup"), archives}},
    };
    DataFolderLock restoring(dataDir());
    QLocalServer window;
    const struct {
        const char* what;
        std::function<void()> hold;
    } holders[] = {
        {"a command holds the folder",
         [&] { ASSERT_EQ(restoring.tryLock(), DataFolderLock::Taking::Taken); }},
        {"a window without its lock file",
         [&] { ASSERT_TRUE(window.listen(DataFolderLock::windowServerPath(dataDir()))); }},
    };
    cutRestoreAt(cuts().first().at);
    const QStringList cut = tree();
    for (const auto& holder : holders) {
        holder.hold();
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(holder.what) + "; " + command.what);
            const CommandRun run = this->run(command.args);
            EXPECT_EQ(run.status, 1);
            EXPECT_FALSE(run.err.contains(QStringLiteral("Восстановление из архива было прервано")))
                << run.err.toStdString();
            QStringList now = tree();
            now.removeIf([](const QString& line) { return line.startsWith(DataFolderLock::fileName()); });
            EXPECT_EQ(now, cut);
        }
        restoring.unlock();
        window.close();
    }
    EXPECT_EQ(QDir(archives).entryList(QDir::Files), QStringList());
}

} // namespace
