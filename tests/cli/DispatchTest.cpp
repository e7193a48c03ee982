/*
 * Checks how command-line options are read and how the built program acts on them, at two levels.
 * The CommandLineTest cases call the parsing and lookup functions directly, mainly with tables of
 * argument lists. The CommandRunTest cases start the real program and judge it by exit status, by
 * its two output streams and by the files it leaves. Their fixture supplies a temporary root: a
 * case first writes a data file there if it needs one, then runs the program with an environment
 * pointing into that root, and follows the printed paths to the results.
 */
#include "cli/CommandLine.h"
#include "cli/CommandRunner.h"

#include "../model/ArchiveTestSupport.h"
#include "model/RecordCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// The file's bytes; empty when it cannot be read.
QByteArray readFileAt(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts a program path in front, as in a real argument list, so the first value given has index 1.
// The indexes expected in the tables below count from there, and argv({}) is a list of one
// element, not an empty one.
QStringList argv(std::initializer_list<const char*> values) {
    QStringList args{QStringLiteral("/usr/bin/zarnik")};
    for (const char* value : values) {
        args.append(QString::fromUtf8(value));
    }
    return args;
}

TEST(CommandLineTest, HasOptionMatchesWholeArgumentsAnywhere) {
    struct Case {
        QStringList args;
        const char* option;
        bool present;
    };
    // A longer option that merely begins with the wanted one, another letter case and the
    // "--backup=dir" form must not match. The last row bypasses argv to put the option at index 0,
    // which is searched too.
    const Case cases[] = {
        {argv({"--backup"}), "--backup", true},
        {argv({"x", "y", "--apply"}), "--apply", true},
        {argv({"--render-act", "a", "b"}), "--render", false},
        {argv({"--Backup"}), "--backup", false},
        {argv({"--backup=dir"}), "--backup", false},
        {argv({}), "--all", false},
        {QStringList{QStringLiteral("--all")}, "--all", true},
    };
    for (const Case& c : cases) {
        // The rows share one assertion, so the trace is what tells which row failed.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString() + " / " + c.option);
        EXPECT_EQ(CommandLine::hasOption(c.args, QString::fromUtf8(c.option)), c.present);
    }
}

TEST(CommandLineTest, OptionIndexNeedsEnoughValuesAfterTheFirstOccurrence) {
    struct Case {
        QStringList args;
        const char* option;
        qsizetype needing;
        std::optional<qsizetype> index;
    };
    // The index returned is that of the option itself, not of its first value. In the "7",
    // "out.pdf" row the list has five elements with --render at 2, leaving exactly the two values
    // needed at 3 and 4. In the row with --backup twice, the second one counts as a value of the
    // first.
    const Case cases[] = {
        {argv({"--backup", "dir"}), "--backup", 1, 1},
        {argv({"--backup"}), "--backup", 1, std::nullopt},
        {argv({"--backup"}), "--backup", 0, 1},
        {argv({"x", "--render", "7", "out.pdf"}), "--render", 2, 2},
        {argv({"--render", "7"}), "--render", 2, std::nullopt},
        // Only the first occurrence counts, even when a later one has its values.
        {argv({"--restore", "a.zip", "--backup", "--restore"}), "--restore", 1, 1},
        {argv({"--backup", "--backup", "dir"}), "--backup", 1, 1},
        {argv({"a", "--restore"}), "--restore", 1, std::nullopt},
        {argv({"--render-torg12", "1", "o"}), "--render", 2, std::nullopt},
        {argv({}), "--backup", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString() + " / " + c.option);
        EXPECT_EQ(CommandLine::optionIndex(c.args, QString::fromUtf8(c.option), c.needing), c.index);
    }
}

TEST(CommandLineTest, PathArgumentsLeaveOutOptions) {
    struct Case {
        QStringList args;
        qsizetype index;
        QStringList paths;
    };
    // Paths are collected after `index`, so with index 0 the program path is left out and "a" and
    // "b" remain. Two leading dashes mark an option, hence a bare "--" is dropped while "-dash"
    // stays a path.
    const Case cases[] = {
        {argv({"--import-payments", "a.txt", "--all", "b.txt"}),
         1,
         {QStringLiteral("a.txt"), QStringLiteral("b.txt")}},
        {argv({"--import-payments", "--all"}), 1, {}},
        {argv({"--import-payments"}), 1, {}},
        {argv({"x", "--import-expenses", "-dash", "--"}), 2, {QStringLiteral("-dash")}},
        {argv({"a", "b"}), 0, {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(CommandLine::pathArguments(c.args, c.index), c.paths);
    }
}

TEST(CommandLineTest, FindInvoiceTakesTheFirstExactNumber) {
    AppData data;
    for (const char* number : {"7", " 7", "7", "А-7"}) {
        Invoice invoice;
        invoice.number = QString::fromUtf8(number);
        data.invoices.append(invoice);
    }
    // Two invoices bear the number "7", so the comparison is by id: the number could not tell the
    // first from the third.
    EXPECT_EQ(CommandLine::findInvoice(data, QStringLiteral("7"))->id, data.invoices[0].id);
    EXPECT_EQ(CommandLine::findInvoice(data, QStringLiteral(" 7"))->id, data.invoices[1].id);
    // The stored number begins with a capital Cyrillic letter and the one sought with the small
    // one, so letter case counts in the match.
    EXPECT_EQ(CommandLine::findInvoice(data, QStringLiteral("а-7")), std::nullopt);
    EXPECT_EQ(CommandLine::findInvoice(data, QString()), std::nullopt);
}

// Runs of the built program in command mode, with a data folder, preferences, home and temporary
// folder of their own and no display.
class CommandRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no command is started on a
        // root that was not made.
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(dataDir()));
        ASSERT_TRUE(QDir().mkpath(outDir()));
    }

    QString path(const QString& name) const { return m_root.filePath(name); }
    QString dataDir() const { return path(QStringLiteral("data")); }
    QString outDir() const { return path(QStringLiteral("out")); }
    // Not created by SetUp: the program itself has to make this folder when a restore needs it.
    QString safetyDir() const { return path(QStringLiteral("safety")); }

    // `platform` empty: QT_QPA_PLATFORM is left unset.
    CommandRun run(const QStringList& args, const QString& platform = QStringLiteral("offscreen")) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZARNIK_DATA_DIR"), dataDir());
        env.insert(QStringLiteral("ZARNIK_DEFAULTS_DOMAIN"), QStringLiteral("zarnik-dispatch-test"));
        // Removed first, so that an empty `platform` really means unset and not whatever the
        // test's own environment holds.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!platform.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        }
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("home/.config")));
        env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        // QTemporaryDir makes its folder accessible to the owner only, as a runtime folder must
        // be.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QDir().mkpath(path(QStringLiteral("tmp")));
        // Relative paths among the arguments resolve against the root, which the test with a
        // folder named "--restore" relies on.
        return runZarnik(args, env, m_root.path());
    }

    void writeData(const QString& folder, const QString& number) const {
        AppData data;
        // Marks the migrations as done, so that loading has no reason to alter the data on their
        // account.
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        data.settings.autoBackup.folder = safetyDir();
        Invoice invoice;
        invoice.number = number;
        data.invoices.append(invoice);
        writeFileAt(QDir(folder).filePath(QStringLiteral("data.json")), encodeAppData(data));
    }

    QStringList archivesIn(const QString& folder) const {
        // A folder that does not exist gives an empty list, so this also serves for a safety
        // folder not made yet.
        return QDir(folder).entryList({QStringLiteral("*.zip")}, QDir::Files);
    }

    // The path printed after the prefix on one output line.
    static QString printedPath(const QString& out, const QString& prefix) {
        if (!out.startsWith(prefix) || !out.endsWith(QLatin1Char('\n')) ||
            out.count(QLatin1Char('\n')) != 1) {
            // A non-fatal failure, since the fatal assertions of gtest cannot be used in a
            // function that returns a value. The caller goes on with an empty path.
            ADD_FAILURE() << "unexpected output: " << out.toStdString();
            return QString();
        }
        // Drops the prefix and the final line break: "OK: /a/b.zip\n" after "OK: " gives
        // "/a/b.zip".
        return out.mid(prefix.size()).chopped(1);
    }

private:
    // gtest builds a new fixture object for each test, so each starts with an empty root, which is
    // deleted with the object.
    QTemporaryDir m_root;
};

TEST_F(CommandRunTest, BackupPrintsTheNewArchive) {
    writeData(dataDir(), QStringLiteral("1"));
    const CommandRun result = run({QStringLiteral("--backup"), outDir()});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.err, QString());
    const QString archive = printedPath(result.out, QStringLiteral("OK: "));
    EXPECT_EQ(QFileInfo(archive).absolutePath(), outDir());
    EXPECT_TRUE(QFileInfo(archive).fileName().startsWith(QStringLiteral("Зарник-архив-")));
    EXPECT_TRUE(zipListing(archive).contains(QStringLiteral("data.json")));
}

TEST_F(CommandRunTest, CommandsNeedNoDisplay) {
    writeData(dataDir(), QStringLiteral("1"));
    // The xcb platform needs an X display, and run() has removed DISPLAY, so success shows that
    // the command does not depend on connecting to one.
    for (const QString& platform : {QString(), QStringLiteral("xcb")}) {
        SCOPED_TRACE(platform.toStdString());
        const CommandRun result = run({QStringLiteral("--backup"), outDir()}, platform);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.startsWith(QStringLiteral("OK: ")));
    }
}

TEST_F(CommandRunTest, BackupWithoutDataFileFails) {
    // No data was written, so the data folder exists but is empty.
    const CommandRun result = run({QStringLiteral("--backup"), outDir()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, QString());
    EXPECT_EQ(result.err, QStringLiteral("ОШИБКА: В каталоге данных нет data.json — архивировать нечего.\n"));
    EXPECT_TRUE(archivesIn(outDir()).isEmpty());
}

TEST_F(CommandRunTest, RestoreReplacesTheDataAndKeepsAPrivateSafetyArchive) {
    const QString source = path(QStringLiteral("source"));
    writeData(source, QStringLiteral("из-архива"));
    const QString archive = path(QStringLiteral("tool.zip"));
    // Runs inside the source folder so that the entry is named plain "data.json", at the top of
    // the archive where a restore looks for it.
    ASSERT_EQ(
        runTool(QStringLiteral("zip"), {QStringLiteral("-q"), archive, QStringLiteral("data.json")}, source),
        0);
    writeData(dataDir(), QStringLiteral("прежний"));
    const QByteArray archived = zipEntry(archive, QStringLiteral("data.json"));

    const CommandRun result = run({QStringLiteral("--restore"), archive});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    const QString safety = printedPath(result.out, QStringLiteral("OK: восстановлено; страховка: "));
    EXPECT_EQ(QFileInfo(safety).absolutePath(), safetyDir());
    struct stat status {};
    ASSERT_EQ(stat(QFile::encodeName(safety).constData(), &status), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    QFile restored(QDir(dataDir()).filePath(QStringLiteral("data.json")));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.readAll(), archived);
    // The former invoice number in the safety archive shows that it was made from the data as it
    // stood before the replacement.
    EXPECT_TRUE(zipEntry(safety, QStringLiteral("data.json")).contains("прежний"));
}

TEST_F(CommandRunTest, RestoreOfABadArchiveFails) {
    writeData(dataDir(), QStringLiteral("1"));
    const QString archive = path(QStringLiteral("nested.zip"));
    // The data file is there but inside a folder, which is not accepted in place of one at the top
    // level.
    writeZip(archive, {{QStringLiteral("folder/data.json"), "{}"}});
    const CommandRun result = run({QStringLiteral("--restore"), archive});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, QString());
    EXPECT_EQ(result.err,
              QStringLiteral("ОШИБКА: Файл не является архивом Зарника: не найден data.json; папка данных не "
                             "изменена.\n"));
}

TEST_F(CommandRunTest, TheFirstApplicableOptionOfTheTableWins) {
    writeData(dataDir(), QStringLiteral("1"));
    const QString archive = path(QStringLiteral("any.zip"));
    writeZip(archive, {{QStringLiteral("data.json"), "{}"}});
    const QString restoredPrefix = QStringLiteral("OK: восстановлено; страховка: ");
    struct Case {
        const char* name;
        QStringList args;
        bool restores;
    };
    const Case cases[] = {
        {"backup before restore, whatever the order",
         {QStringLiteral("--restore"), archive, QStringLiteral("--backup"), outDir()},
         false},
        {"a modifier alone selects nothing",
         {QStringLiteral("--apply"), QStringLiteral("--backup"), outDir()},
         false},
        {"backup without its folder is passed over",
         {QStringLiteral("--restore"), archive, QStringLiteral("stray"), QStringLiteral("--backup")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun result = run(c.args);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        // The restore prefix itself begins with "OK: ", so the kind of command is settled here
        // before printedPath strips the shorter prefix.
        EXPECT_EQ(result.out.startsWith(restoredPrefix), c.restores) << result.out.toStdString();
        EXPECT_FALSE(printedPath(result.out, c.restores ? restoredPrefix : QStringLiteral("OK: ")).isEmpty());
        // The runs share one root, so this is a running total: 0, 0, then 1. The restoring case
        // has to stay last, or its archive would be counted in the cases after it.
        EXPECT_EQ(archivesIn(safetyDir()).size(), c.restores ? 1 : 0);
    }
}

TEST_F(CommandRunTest, RenderComesBeforeDuplicateWhateverTheirOrder) {
    writeData(dataDir(), QStringLiteral("1"));
    const QString dataFile = QDir(dataDir()).filePath(QStringLiteral("data.json"));
    const QByteArray before = readFileAt(dataFile);
    const QString pdf = QDir(outDir()).filePath(QStringLiteral("счёт.pdf"));
    const QStringList render{QStringLiteral("--render"), QStringLiteral("1"), pdf};
    const QStringList duplicate{QStringLiteral("--duplicate"), QStringLiteral("1")};
    for (const QStringList& args : {render + duplicate, duplicate + render}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // Without this the second pass could succeed on the PDF left by the first.
        QFile::remove(pdf);
        const CommandRun result = run(args);
        EXPECT_EQ(result.status, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, QStringLiteral("OK: ") + pdf + u'\n');
        EXPECT_TRUE(readFileAt(pdf).startsWith("%PDF"));
        EXPECT_EQ(readFileAt(dataFile), before) << "nothing was duplicated";
    }
    // The same data does change when the duplicate runs by itself.
    EXPECT_EQ(run(duplicate).status, 0);
    EXPECT_NE(readFileAt(dataFile), before);
}

TEST_F(CommandRunTest, AValueIsTakenAsItStandsEvenWhenItLooksLikeAnOption) {
    writeData(dataDir(), QStringLiteral("1"));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("--restore"))));
    const CommandRun result = run({QStringLiteral("--backup"), QStringLiteral("--restore"), outDir()});
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    const QString archive = printedPath(result.out, QStringLiteral("OK: "));
    // QFileInfo would resolve a relative path against the test's own working folder, not the
    // program's, so the printed path is expected to be absolute.
    EXPECT_EQ(QFileInfo(archive).absolutePath(), path(QStringLiteral("--restore")));
    EXPECT_TRUE(archivesIn(outDir()).isEmpty());
}

} // namespace
