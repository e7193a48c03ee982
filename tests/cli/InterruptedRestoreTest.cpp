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

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Both messages end in a newline because tests compare them with the whole of a command's standard
// error, so any extra line or a second telling fails the comparison.
const QString kPutBack = QStringLiteral("Восстановление из архива было прервано на середине; прежние файлы "
                                        "папки данных возвращены на место, восстановленные удалены.\n");
const QString kNothingMoved = QStringLiteral("Восстановление из архива было прервано до замены файлов: папка "
                                             "данных не изменена, его временные файлы удалены.\n");

// Each test gets its own data folder, runtime folder and folder for outputs. The restore is cut
// inside the test process, through Backup::restore on a FaultyFileSystem, while the commands that
// meet the cut folder run as separate processes through run() or as the window in m_window.
class InterruptedRestoreTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_TRUE(m_runtime.isValid() && m_files.isValid());
        m_formerRuntime = qgetenv("XDG_RUNTIME_DIR");
        // Set in this process's own environment because environment() copies it for each child.
        // The test and the programs it starts therefore agree on the runtime folder, which stays
        // apart from the one of the user's session.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
        // m_oldData must be set before fillFolder(), which writes it out. It is kept for the whole
        // test, so every refill gives the same bytes and trees taken at different times can be
        // compared.
        m_oldData = dataWith(QStringLiteral("12"));
        fillFolder();
        m_archive = m_files.filePath(QStringLiteral("archive.zip"));
        // The archive differs from the folder in each item: invoice 77 against 12, a new stamp
        // against the old one, and new.jpg against old.jpg. A mix of the two states therefore
        // shows up in tree().
        writeZip(m_archive, {{QStringLiteral("data.json"), dataWith(QStringLiteral("77"))},
                             {QStringLiteral("stamp.png"), "new stamp"},
                             {QStringLiteral("itemphotos/new.jpg"), "new photo"}});
    }

    void TearDown() override {
        // A window may still run when a test ends early on a failed assertion. It is killed and
        // waited for while its data and runtime folders still exist.
        if (m_window.state() != QProcess::NotRunning) {
            m_window.kill();
            m_window.waitForFinished();
        }
        qputenv("XDG_RUNTIME_DIR", m_formerRuntime);
        TempDataDirTest::TearDown();
    }

    // The data folder afresh, as before the restore.
    void refill() const {
        QDir(dataDir()).removeRecursively();
        QDir().mkpath(dataDir());
        fillFolder();
    }

    void fillFolder() const {
        writeFile(QStringLiteral("data.json"), m_oldData);
        writeFile(QStringLiteral("stamp.png"), "old stamp");
        writeFileAt(filePath(QStringLiteral("itemphotos/old.jpg")), "old photo");
    }

    // Gives a book with one invoice of the given number. The auto backup folder lies in m_files,
    // outside the data folder, so archives written there do not show in tree().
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
        // Hidden items are listed because what a restore leaves, such as .zarnik-restore-journal,
        // begins with a dot. Without the flag, leftovers would pass unseen.
        QDirIterator it(dataDir(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // The isFile() check comes first, so folders are not opened. A fresh folder gives
            // lines such as "itemphotos: (folder)", "itemphotos/old.jpg: old photo" and
            // "stamp.png: old stamp"; tests filter on these beginnings.
            const bool isFile = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
            lines.append(QDir(dataDir()).relativeFilePath(path) + QStringLiteral(": ") +
                         (isFile ? QString::fromUtf8(file.readAll()) : QStringLiteral("(folder)")));
        }
        // QDirIterator promises no order, so the lines are sorted to make two trees comparable
        // with ==.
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
            // The "/." after the source makes cp copy what is in the folder, hidden items too,
            // into the existing temporary folder, rather than put the folder itself inside it.
            ASSERT_EQ(runTool(QStringLiteral("cp"),
                              {QStringLiteral("-a"), dataDir() + QStringLiteral("/."), copy.path()}),
                      0);
            // The stop position 1 << 30 lies far beyond the operations of this small restore, so
            // the recorder lets it run to its end and just notes each operation.
            FaultyFileSystem recorder(1 << 30, FaultyFileSystem::Fault::Stop);
            Store store(copy.path());
            const FileSystem::Use use(recorder);
            ASSERT_TRUE(Backup::restore(m_archive, store));
            at = pick(recorder.operations());
        }
        // Position 0 is how the pickers say that no operation matched. Failing here keeps a
        // changed operation format from turning the cut into a different test without notice.
        ASSERT_GT(at, 0);
        FaultyFileSystem stopping(at, FaultyFileSystem::Fault::Stop);
        Store store(dataDir());
        const FileSystem::Use use(stopping);
        (void)Backup::restore(m_archive, store);
        // Guards against a cut that came before the restore had touched anything; the tests would
        // then pass with nothing to repair.
        ASSERT_NE(tree(), before);
    }

    CommandRun run(const QStringList& args) const { return runZarnik(args, environment()); }

    QString outPath(const QString& name) const { return m_files.filePath(name); }

    void startWindow() { startWindowHolding(m_window, environment(), dataDir()); }

    // Ends the window, because its error output is read only once the process is gone. Call it
    // after the requests the window has to answer; a killed window may leave its lock file, which
    // callers filter out of tree().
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
    // Captures by value, since the returned function outlives the parameters. Positions count from
    // 1 and 0 means not found: a match at position 4 gives 5, so the fourth operation is done and
    // the restore stops at the fifth.
    return [=](const QStringList& operations) {
        const int index = indexOf(operations, prefix, part);
        return index == 0 ? 0 : index + 1;
    };
}

// Right after the rename that brings the archive's data.json in.
int afterTheArchivesDataFile(const QStringList& operations) {
    // An operation reads as "rename", source and target, split at spaces. Moving the old file
    // aside has the .zarnik-restore- folder in its target; bringing the new one in has it in its
    // source, which is what tells them apart. A path with a space would give more than three
    // fields and no match.
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const QStringList fields = operations[i].split(QLatin1Char(' '));
        if (fields.size() == 3 && fields[0] == QStringLiteral("rename") &&
            fields[1].contains(QStringLiteral("/.zarnik-restore-")) &&
            fields[2].endsWith(QStringLiteral("/data.json"))) {
            // The index counts from 0 and stop positions from 1, so one is added for that and one
            // more to stop after the rename: index 6 is the seventh operation, and the result is
            // 8.
            return int(i) + 2;
        }
    }
    return 0;
}

// One place to cut a restore: a label for failure traces, the picker passed to cutRestoreAt(), and
// the exact text the next command must print.
struct Cut {
    const char* what;
    std::function<int(const QStringList&)> at;
    QString told;
};

// Where a kill leaves the folder: without data.json (its old one aside), mixed (the archive's data.json
// with the old stamp and photos aside), or untouched with the archive half unpacked beside it.
const QList<Cut>& cuts() {
    // The order matters: other tests take cuts().first() for the state in which data.json is
    // missing from its place. The space after "/data.json" in that entry makes it match a source
    // path, which is followed by the target.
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
    // Outputs go to m_files, so a reading command has no reason to change the data folder and its
    // tree is compared whole. A writing command changes data.json, which is then checked by its
    // contents.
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
            // Confirms that the refill gives exactly the starting tree, so that a difference found
            // later comes from the cut or the command and not from the row before.
            ASSERT_EQ(tree(), before);
            cutRestoreAt(cut.at);

            const CommandRun first = run(command.args);
            EXPECT_EQ(first.status, 0) << first.err.toStdString();
            EXPECT_EQ(first.err, cut.told);
            QStringList now = tree();
            if (command.writes) {
                // Two invoices with 12 first show that the copy was made in the old book. The
                // archive's book holds just 77, and a folder without data.json holds no invoice to
                // copy.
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
                // Whole equality also proves that no journal, no .zarnik-restore- folder and no
                // lock file stays behind, as each would add a line.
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
    // Besides asking for the invoice, this request makes the test wait until the window answers,
    // so the checks below see the folder after its startup work.
    const CommandRun editor = run({QStringLiteral("--editor"), QStringLiteral("12")});
    EXPECT_EQ(editor.status, 0) << editor.err.toStdString();
    // Checked while the window still runs: the leftovers must be gone by the time it answers, not
    // just after it closes.
    EXPECT_EQ(tree().filter(QStringLiteral(".zarnik-restore-")), QStringList());
    // Counts the message instead of comparing all the output, because the window may write other
    // lines to standard error.
    EXPECT_EQ(windowErrors().count(kPutBack), 1);
    QStringList now = tree();
    now.removeIf([](const QString& line) { return line.startsWith(DataFolderLock::fileName()); });
    EXPECT_EQ(now, before);
}

// A restore after the cut puts the folder back first: its safety archive holds the folder as it was.
TEST_F(InterruptedRestoreTest, ARestoreAfterTheCutKeepsTheFolderAsItWasInItsSafetyArchive) {
    // With this cut data.json is aside, so a safety archive made before the folder is put back
    // would lack it at its usual name and the entry check below would fail.
    cutRestoreAt(cuts().first().at);
    const CommandRun restored = run({QStringLiteral("--restore"), m_archive});
    ASSERT_EQ(restored.status, 0) << restored.err.toStdString();
    EXPECT_EQ(restored.err, kPutBack);
    const QString prefix = QStringLiteral("OK: восстановлено; страховка: ");
    ASSERT_TRUE(restored.out.startsWith(prefix)) << restored.out.toStdString();
    // The path of the safety archive is whatever follows the prefix; trimmed() drops the line end.
    const QString safety = restored.out.mid(prefix.size()).trimmed();
    EXPECT_EQ(zipEntry(safety, QStringLiteral("data.json")), m_oldData);
    EXPECT_EQ(zipEntry(safety, QStringLiteral("stamp.png")), "old stamp");
    EXPECT_EQ(zipEntry(safety, QStringLiteral("itemphotos/old.jpg")), "old photo");
    // The repair must not replace the restore that was asked for: after the old items are back and
    // archived, the archive's invoice 77 has to be in place.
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
    // Both holders are made here but take nothing until hold() is called, so the cut below is made
    // with the folder free.
    DataFolderLock restoring(dataDir());
    QLocalServer window;
    const struct {
        const char* what;
        std::function<void()> hold;
        QString who; // how the message names the holder
    } holders[] = {
        {"a command holds the folder", [&] { ASSERT_EQ(restoring.tryLock(), DataFolderLock::Taking::Taken); },
         QStringLiteral("другая команда Зарник, процесс %1").arg(QCoreApplication::applicationPid())},
        {"a window without its lock file",
         [&] { ASSERT_TRUE(window.listen(DataFolderLock::windowServerPath(dataDir()))); },
         QStringLiteral("окно Зарник, процесс ")},
    };
    cutRestoreAt(cuts().first().at);
    // Taken before a holder adds its lock file; the comparison in the loop drops that file's line
    // for the same reason.
    const QStringList cut = tree();
    for (const auto& holder : holders) {
        holder.hold();
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(holder.what) + "; " + command.what);
            // The local variable hides the method of the same name, hence this->run.
            const CommandRun run = this->run(command.args);
            EXPECT_EQ(run.status, 1);
            EXPECT_FALSE(run.err.contains(QStringLiteral("Восстановление из архива было прервано")))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(QStringLiteral("в середине восстановления из архива")))
                << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(holder.who)) << run.err.toStdString();
            // Invoice 12 is out of reach while data.json is aside. The command has to refuse
            // because of the restore, not report the invoice as missing, which would mislead the
            // user.
            EXPECT_FALSE(run.err.contains(QStringLiteral("не найден"))) << run.err.toStdString();
            QStringList now = tree();
            now.removeIf([](const QString& line) { return line.startsWith(DataFolderLock::fileName()); });
            EXPECT_EQ(now, cut);
        }
        // Both are released after each row, whichever was taken, so the second row has the socket
        // alone and no lock held by this process.
        restoring.unlock();
        window.close();
    }
    // No archive may be made of a half swapped folder, so the refused --backup commands must leave
    // the target folder empty.
    EXPECT_EQ(QDir(archives).entryList(QDir::Files), QStringList());
}

// A restore killed right after each of its renames, its lock file as fresh as the kill left it, and at
// once a reading command: it waits for the lock as a writing command does, and finds the folder whole,
// as it was or as restored, never half swapped.
TEST_F(InterruptedRestoreTest, AReadingCommandAtOnceAfterAKillFindsTheFolderWhole) {
    // This archive holds invoices 12 and 77, so rendering 12 succeeds whether the folder ends up
    // as it was or as restored. With the usual archive a finished restore would look like a
    // failure.
    AppData both = decodeAppData(dataWith(QStringLiteral("12")));
    both.invoices.append(decodeAppData(dataWith(QStringLiteral("77"))).invoices);
    writeZip(m_archive, {{QStringLiteral("data.json"), encodeAppData(both)},
                         {QStringLiteral("stamp.png"), "new stamp"},
                         {QStringLiteral("itemphotos/new.jpg"), "new photo"}});
    const auto withoutLock = [this] {
        QStringList now = tree();
        now.removeIf([](const QString& line) { return line.startsWith(DataFolderLock::fileName()); });
        return now;
    };
    const QStringList before = withoutLock();
    QStringList renames;
    QStringList restored;
    {
        QTemporaryDir copy;
        ASSERT_TRUE(copy.isValid());
        ASSERT_EQ(runTool(QStringLiteral("cp"),
                          {QStringLiteral("-a"), dataDir() + QStringLiteral("/."), copy.path()}),
                  0);
        FaultyFileSystem recorder(1 << 30, FaultyFileSystem::Fault::Stop);
        {
            Store store(copy.path());
            const FileSystem::Use use(recorder);
            ASSERT_TRUE(Backup::restore(m_archive, store));
        }
        // The list keeps all operations, not just renames, because the stop position below counts
        // all of them.
        renames = recorder.operations();
    }
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForFinished());
    const QByteArray deadHolder =
        QByteArray::number(ended.processId()) + "\nzarnik\n" + QSysInfo::machineHostName().toUtf8() + '\n';
    int cuts = 0;
    for (qsizetype i = 0; i < renames.size(); ++i) {
        if (!renames[i].startsWith(QStringLiteral("rename "))) {
            continue;
        }
        SCOPED_TRACE(renames[i].toStdString());
        ++cuts;
        refill();
        {
            // Position i + 2 lets the rename at index i happen and stops at the operation after
            // it: index 3 is the fourth operation, and the stop comes at the fifth. If the rename
            // is the last operation, the restore simply finishes.
            FaultyFileSystem stopping(int(i) + 2, FaultyFileSystem::Fault::Stop);
            Store store(dataDir());
            const FileSystem::Use use(stopping);
            (void)Backup::restore(m_archive, store);
        }
        writeFile(DataFolderLock::fileName(), deadHolder);
        const CommandRun read =
            run({QStringLiteral("--render"), QStringLiteral("12"), outPath(QStringLiteral("12.pdf"))});
        EXPECT_EQ(read.status, 0) << read.err.toStdString();
        EXPECT_FALSE(read.err.contains(QStringLiteral("не найден"))) << read.err.toStdString();
        const QStringList now = withoutLock();
        // The first tree that differs from the old one becomes the model of the restored state.
        // Every later cut must give one of these two trees exactly, so two different mixtures
        // cannot both pass.
        if (restored.isEmpty() && now != before) {
            restored = now;
        }
        EXPECT_TRUE(now == before || now == restored) << now.join(u'|').toStdString();
        EXPECT_EQ(tree().filter(QStringLiteral(".zarnik-restore-")), QStringList());
    }
    // Keeps the test from passing with the loop body skipped, or run for just a few renames,
    // should the operation names change.
    EXPECT_GE(cuts, 7);
    ASSERT_FALSE(restored.isEmpty()) << "no cut left the folder restored";
    // The model was taken from a result, so it is checked here against the archive; otherwise a
    // half swapped tree met first could serve as the model.
    EXPECT_TRUE(restored.contains(QStringLiteral("stamp.png: new stamp")))
        << restored.join(u'|').toStdString();
}

// A folder outside the data folder, on its file system: what a link in a synced data folder may lead to.
class CraftedFolderTest;

// One prepared state of the data folder. The table is shared and static, so craft gets the running
// fixture as its argument and works on that fixture's folders.
struct CraftedFolder {
    const char* what;
    std::function<void(CraftedFolderTest&)> craft;
    bool inPlace; // the old data.json is in its place afterwards, so that commands on invoice 12 work
};

// Adds a canary folder outside the data folder, filled with files that must not change. The rows
// are built in a static member because their lambdas use protected members of the fixtures.
class CraftedFolderTest : public InterruptedRestoreTest {
protected:
    static const QList<CraftedFolder>& rows();

    void SetUp() override {
        InterruptedRestoreTest::SetUp();
        ASSERT_TRUE(m_outside.isValid());
        // The canary is a subfolder, not the temporary folder itself, so rows can put helper items
        // such as home-journal and home-copy beside it without changing canaryState().
        m_canary = m_outside.filePath(QStringLiteral("home"));
        fillCanary();
    }

    // The canary afresh, so that each row is judged alone.
    void fillCanary() const {
        QDir(m_canary).removeRecursively();
        writeFileAt(canary(QStringLiteral(".ssh/id_ed25519")), "key");
        writeFileAt(canary(QStringLiteral("secret.txt")), "secret");
        writeFileAt(canary(QStringLiteral(".config/zarnik.conf")), "conf");
        // Gives a link to the canary a data.json of its own. A repair that followed such a link
        // would take this file for the old book or write over it, and either shows.
        writeFileAt(canary(QStringLiteral("data.json")), "not the book");
        // The folder exists so that a rename to lnk/autostart/planted.desktop would succeed if the
        // link were followed; without it the rename would fail by itself and prove nothing.
        ASSERT_TRUE(QDir().mkpath(canary(QStringLiteral(".config/autostart"))));
    }

    QString canary(const QString& name = QString()) const {
        return name.isEmpty() ? m_canary : QDir(m_canary).filePath(name);
    }

    // Every item below the canary, links as links, with a digest of the bytes of each file.
    QStringList canaryState() const {
        QStringList lines;
        QDirIterator it(m_canary, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            QFile file(path);
            const QByteArray what =
                info.isSymLink() ? "link to " + info.symLinkTarget().toUtf8()
                : info.isDir()   ? QByteArray("folder")
                : file.open(QIODevice::ReadOnly)
                    ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                    : QByteArray("unreadable");
            lines.append(path + QStringLiteral(": ") + QString::fromUtf8(what));
        }
        lines.sort();
        return lines;
    }

    // The link is made in the data folder under `name` and leads to `target`; symlink() takes the
    // target first. A failed assertion returns from this helper only, so the test checks
    // HasFatalFailure() after crafting.
    void link(const QString& name, const QString& target) const {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(filePath(name)).constData()),
            0)
            << name.toStdString();
    }

    // Gives an empty object when the journal is missing or is not JSON, so the fields read from it
    // are empty; rows that build paths from them for links check that first.
    QJsonObject journal() const {
        return QJsonDocument::fromJson(readFile(QStringLiteral(".zarnik-restore-journal"))).object();
    }
    void writeJournal(const QJsonObject& journal) const {
        writeFile(QStringLiteral(".zarnik-restore-journal"), QJsonDocument(journal).toJson());
    }

    // Where the data.json of invoice 12 is: the data folder's own, or one in a folder a message names.
    bool oldDataKept(const QString& told) const {
        // The isFile() check matters because one row puts a folder at this name. The first invoice
        // is compared rather than the bytes, since the writing command adds a second one to the
        // file.
        if (QFileInfo(filePath(QStringLiteral("data.json"))).isFile() &&
            decodeAppData(readFile(QStringLiteral("data.json"))).invoices.value(0).number ==
                QStringLiteral("12")) {
            return true;
        }
        // Hidden is needed to reach the .zarnik-restore- folders. The iterator does not enter
        // linked folders, so a data.json behind a link does not count as kept. A copy counts only
        // if its bytes are the old ones and the message names its folder.
        QDirIterator it(dataDir(), {QStringLiteral("data.json")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll() == m_oldData &&
                told.contains(QFileInfo(path).absolutePath())) {
                return true;
            }
        }
        return false;
    }

private:
    QTemporaryDir m_outside;
    QString m_canary;
};

// The journal form of an earlier version: renames by names alone.
const char* const kAsideLinkJournal =
    R"({"renames":[[".zarnik-restore-EEEE/gone", ".zarnik-restore-AAAA/.ssh"]]})";

const QList<CraftedFolder>& CraftedFolderTest::rows() {
    // A step is a pair of source and target, and undoing it moves the second name back to the
    // first. So ["data.json", ".zarnik-restore-OLD/data.json"] would bring the old book home,
    // while a second name that leads outside would pull a foreign file in.
    static const QList<CraftedFolder> list{
        {"an aside folder that is a link to the home, and a step into it",
         [](CraftedFolderTest& t) {
             t.link(QStringLiteral(".zarnik-restore-AAAA"), t.canary());
             // Makes the folder the step would move into, so that nothing but the repair's own
             // checks keeps .ssh from being moved out of the canary.
             ASSERT_TRUE(QDir().mkpath(t.filePath(QStringLiteral(".zarnik-restore-EEEE"))));
             t.writeFile(QStringLiteral(".zarnik-restore-journal"), kAsideLinkJournal);
         },
         true},
        {"a step that takes a file out of a linked folder",
         [](CraftedFolderTest& t) {
             t.link(QStringLiteral(".zarnik-restore-BBBB"), t.canary());
             t.writeFile(QStringLiteral(".zarnik-restore-journal"),
                         R"({"renames":[["stolen.txt", ".zarnik-restore-BBBB/secret.txt"]]})");
         },
         true},
        {"a top-level link in a step's name",
         [](CraftedFolderTest& t) {
             t.link(QStringLiteral("lnk"), t.canary(QStringLiteral(".config")));
             // Here the second name is an ordinary file and the first leads through the link:
             // undoing the step would put payload.desktop into the canary's autostart folder.
             t.writeFile(QStringLiteral("payload.desktop"), "[Desktop Entry]");
             t.writeFile(QStringLiteral(".zarnik-restore-journal"),
                         R"({"renames":[["lnk/autostart/planted.desktop", "payload.desktop"]]})");
         },
         true},
        {"names that climb out of the data folder",
         [](CraftedFolderTest& t) {
             // The relative path starts with "..", so the name leaves the data folder without any
             // link.
             const QString out = QDir(t.dataDir()).relativeFilePath(t.canary(QStringLiteral("secret.txt")));
             t.writeFile(QStringLiteral(".zarnik-restore-journal"),
                         QStringLiteral(R"({"renames":[["gone.txt", "%1"]]})").arg(out).toUtf8());
         },
         true},
        {"an earlier version's cut: the old data.json in a folder without a token, its journal of the old "
         "form",
         [](CraftedFolderTest& t) {
             ASSERT_TRUE(QDir().mkpath(t.filePath(QStringLiteral(".zarnik-restore-OLD"))));
             // The book really is aside here. The row expects it to stay there and the message to
             // name the folder, so inPlace is false.
             ASSERT_TRUE(QFile::rename(t.filePath(QStringLiteral("data.json")),
                                       t.filePath(QStringLiteral(".zarnik-restore-OLD/data.json"))));
             t.writeFile(QStringLiteral(".zarnik-restore-journal"),
                         R"({"renames":[["data.json", ".zarnik-restore-OLD/data.json"]]})");
         },
         false},
        {"an empty journal",
         [](CraftedFolderTest& t) { t.writeFile(QStringLiteral(".zarnik-restore-journal"), QByteArray()); },
         true},
        {"a journal naming a file outside by its absolute path",
         [](CraftedFolderTest& t) {
             t.writeFile(QStringLiteral(".zarnik-restore-journal"),
                         QStringLiteral(R"({"renames":[["stolen.txt", "%1"]]})")
                             .arg(t.canary(QStringLiteral("secret.txt")))
                             .toUtf8());
         },
         true},
        {"a journal of another moment, naming an empty folder of the data folder",
         [](CraftedFolderTest& t) {
             // Undone from the last step, this journal would move the good data.json into the
             // empty .zarnik-restore-9F8E7D, and the first step would then find nothing to bring
             // back. The folder has to exist for that move to be possible.
             ASSERT_TRUE(QDir().mkpath(t.filePath(QStringLiteral(".zarnik-restore-9F8E7D"))));
             t.writeFile(QStringLiteral(".zarnik-restore-journal"),
                         R"({"renames":[["data.json", ".zarnik-restore-0A1B2C/data.json"],)"
                         R"( [".zarnik-restore-9F8E7D/data.json", "data.json"]]})");
         },
         true},
        {"a journal that is a link to a journal outside",
         [](CraftedFolderTest& t) {
             t.cutRestoreAt(after(QStringLiteral("rename "), QStringLiteral("/data.json ")));
             // Read before the journal is moved away below, as the name of the aside folder comes
             // from it.
             const QString folder = t.journal().value(QStringLiteral("aside")).toString();
             // The old data.json back by hand, and the journal outside.
             ASSERT_TRUE(QFile::rename(t.filePath(folder + QStringLiteral("/data.json")),
                                       t.filePath(QStringLiteral("data.json"))));
             const QString outside = t.canary() + QStringLiteral("-journal");
             // QFile::rename() does not replace an existing file, and fillCanary() does not clear
             // items beside the canary, so the one from the previous command is removed first.
             QFile::remove(outside);
             ASSERT_TRUE(QFile::rename(t.filePath(QStringLiteral(".zarnik-restore-journal")), outside));
             t.link(QStringLiteral(".zarnik-restore-journal"), outside);
         },
         true},
        {"the aside folder made a link to the home, the real one beside it",
         [](CraftedFolderTest& t) {
             t.cutRestoreAt(after(QStringLiteral("rename "), QStringLiteral("/data.json ")));
             const QString aside = t.journal().value(QStringLiteral("aside")).toString();
             ASSERT_FALSE(aside.isEmpty());
             // The real folder keeps the old book under another name, while the name in the
             // journal now leads to the canary. Undoing the step through the link would bring in
             // the canary's data.json instead of the old one.
             ASSERT_TRUE(
                 QDir().rename(t.filePath(aside), t.filePath(QStringLiteral(".zarnik-restore-REAL"))));
             t.link(aside, t.canary());
         },
         false},
        {"the unpacked folder made a link to the home",
         [](CraftedFolderTest& t) {
             // At this cut the archive's data.json is in place, and undoing that step would move
             // it back into the unpacked folder. With the link there, it would land on the
             // canary's data.json.
             t.cutRestoreAt(afterTheArchivesDataFile);
             const QString unpacked = t.journal().value(QStringLiteral("unpacked")).toString();
             ASSERT_FALSE(unpacked.isEmpty());
             ASSERT_TRUE(QDir(t.filePath(unpacked)).removeRecursively());
             t.link(unpacked, t.canary());
         },
         false},
        {"a step's name inside a top-level link",
         [](CraftedFolderTest& t) {
             t.cutRestoreAt(after(QStringLiteral("rename "), QStringLiteral("/data.json ")));
             QJsonObject journal = t.journal();
             const QString aside = journal.value(QStringLiteral("aside")).toString();
             // The old book is returned by hand first, so that a command on invoice 12 can work
             // whatever becomes of the altered journal.
             ASSERT_TRUE(QFile::rename(t.filePath(aside + QStringLiteral("/data.json")),
                                       t.filePath(QStringLiteral("data.json"))));
             t.link(QStringLiteral("lnk"), t.canary(QStringLiteral(".config")));
             QJsonArray renames = journal.value(QStringLiteral("renames")).toArray();
             renames.append(QJsonArray{QStringLiteral("lnk/zarnik.conf"),
                                       aside + QStringLiteral("/zarnik.conf"), QStringLiteral("1")});
             journal.insert(QStringLiteral("renames"), renames);
             t.writeJournal(journal);
         },
         true},
        {"an old data folder item that is a link, moved aside and cut",
         [](CraftedFolderTest& t) {
             // The link itself is an item of the old folder and is moved aside as one. Neither the
             // restore nor the repair may touch what it leads to, and canaryState() would show it.
             ASSERT_TRUE(QDir(t.filePath(QStringLiteral("itemphotos"))).removeRecursively());
             t.link(QStringLiteral("itemphotos"), t.canary(QStringLiteral(".config")));
             t.cutRestoreAt(afterTheArchivesDataFile);
         },
         true},
        {"another folder's journal and folders",
         [](CraftedFolderTest& t) {
             // A restore cut in the folder, its items kept outside while the folder is made again, and
             // brought back as a sync tool would: the same names and tokens, other files.
             t.cutRestoreAt(afterTheArchivesDataFile);
             const QString copy = t.canary() + QStringLiteral("-copy");
             ASSERT_TRUE(QDir().mkpath(copy));
             // With sh -c the first argument after the script is $0 and the next is $1, so the
             // same script copies from the data folder out and later back in. The pattern also
             // matches the journal, whose name has the same beginning.
             const QString copyItems = QStringLiteral(R"(cp -a "$0"/.zarnik-restore-* "$1"/)");
             ASSERT_EQ(runTool(QStringLiteral("sh"), {QStringLiteral("-c"), copyItems, t.dataDir(), copy}),
                       0);
             t.refill();
             ASSERT_EQ(runTool(QStringLiteral("sh"), {QStringLiteral("-c"), copyItems, copy, t.dataDir()}),
                       0);
             // Removed so that the next command's turn starts with an empty folder; the copy lies
             // beside the canary and is not cleared by fillCanary().
             ASSERT_TRUE(QDir(copy).removeRecursively());
         },
         true},
        {"a journal of another moment beside a real cut",
         [](CraftedFolderTest& t) {
             t.cutRestoreAt(after(QStringLiteral("rename "), QStringLiteral("/data.json ")));
             QJsonObject journal = t.journal();
             // Neither name in the changed journal exists, while the real aside folder holds the
             // only old book. It must be kept and named, though the journal does not mention it.
             journal.insert(QStringLiteral("aside"), QStringLiteral(".zarnik-restore-0A1B2C"));
             journal.insert(QStringLiteral("unpacked"), QStringLiteral(".zarnik-restore-9F8E7D"));
             t.writeJournal(journal);
         },
         false},
        {"a journal naming items that are not there",
         [](CraftedFolderTest& t) {
             t.cutRestoreAt(after(QStringLiteral("rename "), QStringLiteral("/data.json ")));
             QJsonObject journal = t.journal();
             const QString aside = journal.value(QStringLiteral("aside")).toString();
             // The journal still names the true aside folder, but its one step is about gone.json,
             // so following the steps would not bring data.json back. The book has to be kept
             // where it is and its folder named.
             journal.insert(
                 QStringLiteral("renames"),
                 QJsonArray{QJsonArray{QStringLiteral("gone.json"), aside + QStringLiteral("/gone.json"),
                                       QStringLiteral("12345:0:0")}});
             t.writeJournal(journal);
         },
         false},
        {"a journal that is a folder",
         [](CraftedFolderTest& t) {
             // Nothing can be read from a journal that is a folder, yet the name must be free
             // afterwards, as the test requires for each row.
             writeFileAt(t.filePath(QStringLiteral(".zarnik-restore-journal/notes.txt")), "notes");
         },
         true},
        {"a step onto a name that is now a folder",
         [](CraftedFolderTest& t) {
             t.cutRestoreAt(after(QStringLiteral("rename "), QStringLiteral("/data.json ")));
             // A file cannot be renamed onto a folder, so the step that returns data.json cannot
             // be done as written, and the old book has to stay in its named folder.
             ASSERT_TRUE(QDir().mkpath(t.filePath(QStringLiteral("data.json"))));
             writeFileAt(t.filePath(QStringLiteral("data.json/inside.txt")), "inside");
         },
         false},
        {"a journal whose step is repeated",
         [](CraftedFolderTest& t) {
             t.cutRestoreAt(after(QStringLiteral("rename "), QStringLiteral("/data.json ")));
             QJsonObject journal = t.journal();
             QJsonArray renames = journal.value(QStringLiteral("renames")).toArray();
             // Once a step is undone its source is gone, so undoing its repeat would find nothing
             // to move.
             renames.append(renames.first());
             journal.insert(QStringLiteral("renames"), renames);
             t.writeJournal(journal);
         },
         false},
        {"a token that does not match",
         [](CraftedFolderTest& t) {
             t.cutRestoreAt(after(QStringLiteral("rename "), QStringLiteral("/data.json ")));
             QJsonObject journal = t.journal();
             journal.insert(QStringLiteral("token"), QStringLiteral("another"));
             t.writeJournal(journal);
         },
         false},
    };
    return list;
}

// Each crafted data folder met by a reading command, a writing command and the window: nothing outside
// the data folder changes, and the data.json of invoice 12 stays, in place or in a folder the message
// names.
TEST_F(CraftedFolderTest, NothingOutsideChangesAndTheOldDataStays) {
    const QString pdf = outPath(QStringLiteral("12.pdf"));
    const struct {
        const char* what;
        QStringList args;
    } commands[] = {
        {"a reading command", {QStringLiteral("--render"), QStringLiteral("12"), pdf}},
        {"a writing command", {QStringLiteral("--duplicate"), QStringLiteral("12")}},
        {"the window", {}},
    };
    for (const CraftedFolder& row : rows()) {
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(row.what) + "; " + command.what);
            refill();
            fillCanary();
            // Taken before craft() runs, so a row that itself changed the canary would fail as
            // well.
            const QStringList before = canaryState();
            row.craft(*this);
            // An assertion in craft() ends only that lambda. Stopping here keeps the commands from
            // being judged on a half made folder.
            if (HasFatalFailure()) {
                return;
            }
            QString told;
            if (command.args.isEmpty()) {
                startWindow();
                // The request is answered only when the window has started, so its messages are
                // complete when windowErrors() kills it. That also frees the folder for the
                // command at the end of the loop.
                const CommandRun handed = run({QStringLiteral("--balances")});
                EXPECT_EQ(handed.status, 0) << handed.err.toStdString();
                told = windowErrors();
            } else {
                const CommandRun ran = run(command.args);
                told = ran.err;
                if (row.inPlace) {
                    EXPECT_EQ(ran.status, 0) << ran.err.toStdString();
                } else {
                    // With the book out of its place the command may succeed or refuse; the exact
                    // status is left open, and the checks below decide.
                    EXPECT_NE(ran.status, -1);
                }
            }
            EXPECT_EQ(canaryState(), before) << told.toStdString();
            EXPECT_TRUE(oldDataKept(told)) << told.toStdString() << tree().join(u'|').toStdString();
            EXPECT_FALSE(QFileInfo::exists(filePath(QStringLiteral(".zarnik-restore-journal"))))
                << told.toStdString();
            // Told once: the next command finds nothing to do.
            const CommandRun next = run({QStringLiteral("--render"), QStringLiteral("77"), pdf});
            EXPECT_FALSE(next.err.contains(QStringLiteral("Восстановление"))) << next.err.toStdString();
        }
    }
}

} // namespace
