// What the command line prints for JSON it cannot read: the data file and an import file.

#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int status = -1;
    QByteArray err;
    bool crashed = false;
};

class DataFileCommandsTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        ASSERT_TRUE(m_inputs.isValid() && m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    Outcome zarnik(const QStringList& args) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZARNIK_BINARY), args);
        EXPECT_TRUE(process.waitForFinished(30000));
        return Outcome{process.exitCode(), process.readAllStandardError(),
                       process.exitStatus() == QProcess::CrashExit};
    }

    QString input(const QByteArray& bytes) const {
        QFile file(m_inputs.filePath(QStringLiteral("invoices.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QTemporaryDir m_inputs;
    QTemporaryDir m_runtime;
};

const QByteArray kDoc =
    R"({"num":"1","date":"2025-01-10","inn":"7701","kpp":"","name":"ООО Ромашка","sum":1,"lines":[]})";

} // namespace

TEST_F(DataFileCommandsTest, ImportFilesThatDoNotDecodeAreRefusedInRussian) {
    struct Case {
        const char* what;
        QByteArray json;
        QByteArray err;
    };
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
    const QByteArray bytes =
        "{\"counterparties\": [{\"id\": \"8A1F0C7E-1111-4C1B-9C1D-2B3C4D5E6F70\", \"name\": "
        "\"\xCE\xCE\xCE\", "
        "\"inn\": \"\", \"kpp\": \"\", \"address\": \"\", \"phone\": \"\", \"email\": \"\"}]}";
    writeFile(QStringLiteral("data.json"), bytes);
    const Outcome run = zarnik({QStringLiteral("--strip-vat"), QStringLiteral("--apply")});
    EXPECT_TRUE(run.err.startsWith("WARNING: data.json не разбирается (ошибка JSON в позиции 76: текст не в "
                                   "кодировке UTF-8); копия сохранена как data-corrupt-"))
        << run.err.toStdString();
    const QStringList copies = QDir(dataDir()).entryList({QStringLiteral("data-corrupt-*.json")});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readFile(copies[0]), bytes);
    EXPECT_FALSE(readFile(QStringLiteral("data.json")).contains("\xEF\xBF\xBD"));
}

TEST_F(DataFileCommandsTest, ADataFileNestedTooDeepIsKeptAsideAndTheCommandRuns) {
    const QByteArray bytes =
        "{\"items\": " + QByteArray("[").repeated(50000) + QByteArray("]").repeated(50000) + "}";
    for (const QStringList& args : {QStringList{QStringLiteral("--ai-intent"), QStringLiteral("x")},
                                    QStringList{QStringLiteral("--strip-vat")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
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
