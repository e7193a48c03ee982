// The commands that change data exit 1, and leave "data.json" as it was, when their save fails.

#include "TestSupport.h"
#include "bank/BankTestData.h"
#include "model/RecordCoding.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

using namespace BankTestData;

namespace {

// Room for a lock file, far less than any data file.
constexpr rlim_t kLockFileRoom = 512;

struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

class SaveFailureTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        AppData data = withOrganization();
        const QUuid romashka =
            addCounterparty(data, QStringLiteral("ООО \"Ромашка\""), QStringLiteral("5001112223")).id;
        addInvoice(data, QStringLiteral("15"), localDay(2025, 3, 1, 10), 1500, romashka);
        data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
        writeFile(QStringLiteral("data.json"), encodeAppData(data));
    }

    // `canGrowFiles` false: the process may write no file larger than its lock file (a limit that binds
    // root as well), so every save fails while taking the folder, reading and printing still work.
    CommandRun zarnik(const QStringList& args, bool canGrowFiles) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZARNIK_DATA_DIR"), dataDir());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dataDir());
        QProcess process;
        process.setProcessEnvironment(environment);
        if (!canGrowFiles) {
            process.setChildProcessModifier([] {
                // A write past the limit then fails with EFBIG instead of killing the process.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit lockFileOnly{kLockFileRoom, kLockFileRoom};
                setrlimit(RLIMIT_FSIZE, &lockFileOnly);
            });
        }
        process.start(QStringLiteral(ZARNIK_BINARY), args);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

TEST_F(SaveFailureTest, BankImportsExitOneAndKeepTheDataFile) {
    const QStringList commands[] = {
        {QStringLiteral("--import-payments"), fixture("statement-utf8.txt")},
        {QStringLiteral("--import-payments"), fixture("statement-utf8.txt"), fixture("statement-cp1251.txt")},
        {QStringLiteral("--import-expenses"), fixture("statement-cp1251.txt")},
        {QStringLiteral("--import-expenses"), fixture("statement-cp1251.txt"), QStringLiteral("--all")},
    };
    const QByteArray original = readFile(QStringLiteral("data.json"));
    ASSERT_GT(original.size(), qsizetype(kLockFileRoom));
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        writeFile(QStringLiteral("data.json"), original);

        const CommandRun failed = zarnik(args, false);
        EXPECT_EQ(failed.status, 1) << failed.out.toStdString();
        EXPECT_TRUE(failed.err.contains(QStringLiteral("ОШИБКА: data.json не сохранён")))
            << failed.err.toStdString();
        EXPECT_EQ(readFile(QStringLiteral("data.json")), original);

        // The same command with a working save succeeds and changes the file.
        const CommandRun saved = zarnik(args, true);
        EXPECT_EQ(saved.status, 0) << saved.err.toStdString();
        EXPECT_NE(readFile(QStringLiteral("data.json")), original);
    }
}

} // namespace
