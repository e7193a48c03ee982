// What the command line prints for JSON it cannot read: the data file and an import file.

#include "TestSupport.h"
#include "model/RecordCoding.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// What one run left behind. The exit code means nothing after a crash, so `crashed` is kept apart
// and the tests check it separately.
struct Outcome {
    int status = -1;
    QByteArray err;
    bool crashed = false;
};

class DataFileCommandsTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a
        // directory that was not created.
        ASSERT_TRUE(m_inputs.isValid() && m_runtime.isValid());
        // XDG wants the runtime directory open to its owner alone (mode 0700).
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the real binary to its end and collects its result. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value; a run that outlasts 30 seconds
    // fails the test here, and the caller still gets an Outcome.
    Outcome zarnik(const QStringList& args) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child inherits the rest of this process's environment; only the runtime directory is
        // swapped for one private to the test.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZARNIK_BINARY), args);
        EXPECT_TRUE(process.waitForFinished(30000));
        return Outcome{process.exitCode(), process.readAllStandardError(),
                       process.exitStatus() == QProcess::CrashExit};
    }

    // Each call truncates and rewrites the same invoices.json, so a path from an earlier call now
    // leads to the new bytes. The file is closed, and so flushed, when `file` goes out of scope,
    // before the command starts.
    QString input(const QByteArray& bytes) const {
        QFile file(m_inputs.filePath(QStringLiteral("invoices.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Input files live outside the data directory, so they don't show up when a test lists what a
    // command left there.
    QTemporaryDir m_inputs;
    QTemporaryDir m_runtime;
};

// The expected error positions count bytes from 0, so changing any text here moves them. The 11
// letters and space of the name take 21 bytes in UTF-8: with "[" in front, the name starts at 62
// and the value of "sum" at 91.
const QByteArray kDoc =
    R"({"num":"1","date":"2025-01-10","inn":"7701","kpp":"","name":"ООО Ромашка","sum":1,"lines":[]})";

} // namespace

TEST_F(DataFileCommandsTest, ImportFilesThatDoNotDecodeAreRefusedInRussian) {
    struct Case {
        const char* what;
        QByteArray json;
        QByteArray err;
    };
    // The first case is valid JSON and fails on a field, so its message carries a path; the others
    // fail in parsing and carry a byte offset. A repeated key is reported just past its closing
    // quote: the second "sum" fills 93 to 97, giving 98. For depth, the array and the object are
    // levels 1 and 2, the first bracket of "lines" at 101 is level 3, level 513 opens at 611, and
    // the position is the one after it, 612. The NUL needs QByteArray's explicit length, or the
    // text would end before it.
    const Case cases[] = {
        {"a number for a text", "[" + QByteArray(kDoc).replace("\"7701\"", "7701") + "]",
         "Ошибка: Разбор JSON: [0].inn: ожидается строка\n"},
        {"Windows-1251 name", "[" + QByteArray(kDoc).replace("ООО Ромашка", "\xCE\xCE\xCE") + "]",
         "Ошибка: Разбор JSON: ошибка JSON в позиции 62: текст не в кодировке UTF-8\n"},
        {"NUL and text after the array", "[" + kDoc + "]" + QByteArray("\0[]", 3),
         "Ошибка: Разбор JSON: ошибка JSON в позиции 105: после значения есть ещё данные\n"},
        {"a key twice", "[" + QByteArray(kDoc).replace("\"sum\":1", "\"sum\":1,\"sum\":2") + "]",
         "Ошибка: Разбор JSON: ошибка JSON в позиции 98: ключ «sum» повторяется\n"},
        {"a sum beyond a double", "[" + QByteArray(kDoc).replace("\"sum\":1", "\"sum\":2051e308") + "]",
         "Ошибка: Разбор JSON: ошибка JSON в позиции 91: число 2051e308 вне диапазона\n"},
        {"lines nested 50 000 deep",
         "[" +
             QByteArray(kDoc).replace("[]",
                                      QByteArray("[").repeated(50000) + QByteArray("]").repeated(50000)) +
             "]",
         "Ошибка: Разбор JSON: ошибка JSON в позиции 612: вложенность глубже 512 уровней\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = zarnik({QStringLiteral("--import-invoices"), input(c.json)});
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(QString::fromUtf8(run.err), QString::fromUtf8(c.err));
    }
}

TEST_F(DataFileCommandsTest, ADataFileInWindows1251IsKeptAsideNotSavedWithReplacements) {
    // The three bytes are not UTF-8: 0xCE opens a two-byte sequence, and another 0xCE cannot
    // continue it. The first of them stands at offset 76.
    const QByteArray bytes =
        "{\"counterparties\": [{\"id\": \"8A1F0C7E-1111-4C1B-9C1D-2B3C4D5E6F70\", \"name\": "
        "\"\xCE\xCE\xCE\", "
        "\"inn\": \"\", \"kpp\": \"\", \"address\": \"\", \"phone\": \"\", \"email\": \"\"}]}";
    writeFile(QStringLiteral("data.json"), bytes);
    const Outcome run = zarnik({QStringLiteral("--strip-vat"), QStringLiteral("--apply")});
    // Only the start is compared, since the rest of the copy's name is not fixed.
    EXPECT_TRUE(run.err.startsWith("WARNING: data.json не разбирается (ошибка JSON в позиции 76: текст не в "
                                   "кодировке UTF-8); копия сохранена как data-corrupt-"))
        << run.err.toStdString();
    const QStringList copies = QDir(dataDir()).entryList({QStringLiteral("data-corrupt-*.json")});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(copies[0]), bytes);
    // EF BF BD is U+FFFD in UTF-8, the character a lenient decoder puts in place of bytes it
    // cannot read.
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("\xEF\xBF\xBD"));
}

TEST_F(DataFileCommandsTest, ADataFileNestedTooDeepIsKeptAsideAndTheCommandRuns) {
    // The first "[" is at offset 10 and is level 2, so level 513 opens at 521 and the error is
    // reported at 522.
    const QByteArray bytes =
        "{\"items\": " + QByteArray("[").repeated(50000) + QByteArray("]").repeated(50000) + "}";
    for (const QStringList& args : {QStringList{QStringLiteral("--ai-intent"), QStringLiteral("x")},
                                    QStringList{QStringLiteral("--strip-vat")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        // Clears the copy made by the previous command, or the count of exactly one below would
        // fail on the second pass.
        for (const QString& name : QDir(dataDir()).entryList(QDir::Files)) {
            QFile::remove(QDir(dataDir()).filePath(name));
        }
        writeFile(QStringLiteral("data.json"), bytes);
        const Outcome run = zarnik(args);
        EXPECT_FALSE(run.crashed);
        EXPECT_TRUE(run.err.startsWith("WARNING: data.json не разбирается (ошибка JSON в позиции 522: "
                                       "вложенность глубже 512 уровней); копия сохранена как data-corrupt-"))
            << run.err.toStdString();
        const QStringList copies = QDir(dataDir()).entryList({QStringLiteral("data-corrupt-*.json")});
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(readFile(copies[0]), bytes);
    }
}

// A FIFO without a writer named as the file to import: the command says it cannot read it, at once.
TEST_F(DataFileCommandsTest, ImportFilesThatAreNoRegularFilesAreRefused) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a command that simply
    // opened it would run into the time limit in zarnik(). Mode 0600 lets the owner read it, so
    // permissions are not the cause of the refusal.
    const QString fifo = m_inputs.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString cannotRead = QStringLiteral("Ошибка: Не удалось прочитать файл: ") + fifo + u'\n';
    // Each command has its own wording, and the whole of stderr is compared, so an additional
    // warning fails the case too.
    const struct {
        const char* command;
        QString err;
    } cases[] = {
        {"--import-invoices", cannotRead},
        {"--import-kv7", cannotRead},
        {"--import-payments", cannotRead},
        {"--import-org", QStringLiteral("Не удалось разобрать файл реквизитов\n")},
        {"--import-partners", QStringLiteral("Ошибка: Не удалось прочитать CSV (csv, код 1)\n")},
        {"--import-expenses", QStringLiteral("Не удалось прочитать ") + fifo + u'\n'},
        {"--bank-plan", QStringLiteral("Не удалось прочитать файл\n")},
    };
    AppData data;
    // With the migrations marked as done, the file gives a command no reason to rewrite it on
    // their account, which would upset the byte comparison below.
    data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
    writeFile(QStringLiteral("data.json"), encodeAppData(data));
    const QByteArray before = readFile(QStringLiteral("data.json"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome run = zarnik({QString::fromLatin1(c.command), fifo});
        EXPECT_FALSE(run.crashed);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(QString::fromUtf8(run.err), c.err);
        EXPECT_EQ(readFile(QStringLiteral("data.json")), before);
    }
}

// A data file linked to storage that is not mounted: a writing command starts from no empty database
// and leaves the link.
TEST_F(DataFileCommandsTest, ADataFileLinkedToMissingStorageIsNotReplaced) {
    // The folder "stick" is never created, so the link dangles.
    const QString target = m_inputs.filePath(QStringLiteral("stick/data.json"));
    ASSERT_TRUE(QFile::link(target, filePath(QStringLiteral("data.json"))));
    QFile card(m_inputs.filePath(QStringLiteral("card.txt")));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write("Наименование: ООО Ромашка\nИНН: 7701234567\n");
    // Closing flushes the card to disk before the child process reads it.
    card.close();
    const Outcome run = zarnik({QStringLiteral("--import-org"), card.fileName()});
    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(QString::fromUtf8(run.err),
              QStringLiteral("ОШИБКА: data.json не читается (ссылка никуда не ведёт); "
                             "файл не будет перезаписан\n"));
    EXPECT_EQ(QFileInfo(filePath(QStringLiteral("data.json"))).symLinkTarget(), target);
    // QDir::System is needed because Qt leaves broken links out of a listing without it. The link
    // must be the sole entry: no copy, temporary file or lock may remain.
    EXPECT_EQ(
        QDir(dataDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("data.json")});
}
