// How long the assistant's request reading takes for long pasted requests: the function the sheet
// calls at 4 kB, 32 kB, 256 kB and 1 MB of each repeated pattern (growth from 256 kB to 1 MB is 4
// when linear), then "--ai-intent" of 100 kB as a whole process.

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "assistant/AIDocIntents.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Shows how the time to read a request grows with its length, first by calling
// AIDocIntents::detect directly and then by running the whole application. request() stretches
// each pattern to a given size, and the table ends with the ratio of the two largest sizes. For
// the second part the same generated data is written to a temporary folder, and each child process
// is pointed at that folder through its environment. The store must be written and closed before
// the first child starts.
constexpr int kRuns = 3;

struct Pattern {
    const char* prefix;
    const char* unit;
};

constexpr Pattern kPatterns[] = {
    {"накладные ", "№1 "},
    {"сделай накладную на счет ", "1234567890"},
    {"накладные для счета ", "1-300,"},
    {"накладные кроме ", "1-300,"},
    {"акт сверки ", "за прошлый месяц "},
    {"выгрузи счета ", "с ноября по февраль "},
    {"выгрузи ", "последних 5 счетов "},
    {"выгрузи ", "все счета "},
    {"накладные для счета 5 ", nullptr}, // words that never repeat, as in a pasted document
};

// The pattern's prefix and then its unit until the request holds `bytes` bytes of UTF-8.
QString request(const Pattern& pattern, qsizetype bytes) {
    QByteArray text(pattern.prefix);
    // The fixed seed repeats the same words on every call, so a shorter request is the beginning
    // of a longer one and the sizes stay comparable.
    QRandomGenerator words(7);
    for (;;) {
        QByteArray unit(pattern.unit ? pattern.unit : "");
        if (!pattern.unit) {
            QString word;
            // Words have 4 to 11 letters, as bounded(8) returns 0 to 7.
            for (int length = 4 + words.bounded(8); length > 0; --length) {
                // The 32 code points from «а» run to «я»; «ё» lies outside that range.
                word += QChar(u'а' + words.bounded(32));
            }
            unit = (word + QLatin1Char(' ')).toUtf8();
        }
        // Checked before appending, so the text never ends in the middle of a unit or of a
        // multi-byte character. «накладные » takes 19 bytes and «№1 » takes 5, so the 4096-byte
        // request holds 815 units and stops at 4094 bytes.
        if (text.size() + unit.size() > bytes) {
            return QString::fromUtf8(text);
        }
        text += unit;
    }
}

QString label(const Pattern& pattern) {
    const QString unit = pattern.unit ? QString::fromUtf8(pattern.unit) : QStringLiteral("разные слова");
    return QString::fromUtf8(pattern.prefix) + QStringLiteral("«") + unit + QStringLiteral("»…");
}

double processMs(const QStringList& args, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Discarding the output keeps the cost of reading or showing it out of the figure.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    // Started before the process, so launching it is part of the result.
    timer.start();
    process.start(QStringLiteral(ZARNIK_BINARY), args);
    process.waitForFinished(600000);
    const double ms = timer.nsecsElapsed() / 1e6;
    // The exit status is checked as well, because the exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "zarnik %s failed\n", qPrintable(args.first()));
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const AppData data = benchDatabase(1000);
    // A fixed day makes relative phrases such as «за прошлый месяц» mean the same dates on every
    // run.
    const QDate today(2025, 3, 15);
    const qsizetype sizes[] = {4 * 1024, 32 * 1024, 256 * 1024, 1024 * 1024};

    std::printf("AIDocIntents::detect over %d counterparties, median of %d runs, ms\n",
                int(data.counterparties.size()), kRuns);
    std::printf("%-52s %9s %9s %9s %9s %8s\n", "request", "4 kB", "32 kB", "256 kB", "1 MB", "1M/256k");
    for (const Pattern& pattern : kPatterns) {
        std::vector<double> times;
        for (const qsizetype size : sizes) {
            // Built once per size, outside the timed callback.
            const QString text = request(pattern, size);
            times.push_back(
                medianMs(kRuns, [&](int) { (void)AIDocIntents::detect(text, data.counterparties, today); }));
        }
        // Padding is done on the QString, which counts characters; a width in printf counts bytes
        // and would misalign the Cyrillic labels. In the last column, time growing with the square
        // of the length would show as 16 instead of 4.
        std::printf("%s %9.2f %9.2f %9.2f %9.2f %8.1f\n", qPrintable(label(pattern).leftJustified(52)),
                    times[0], times[1], times[2], times[3], times[3] / times[2]);
    }

    QTemporaryDir folder;
    {
        // The inner block destroys this store before any child process opens the same folder.
        Store store(folder.path());
        store.replaceData(data);
        store.writeNow();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARNIK_DATA_DIR"), folder.path());
    environment.insert(QStringLiteral("ZARNIK_DEFAULTS_DOMAIN"), QStringLiteral("bench.zarnik.request"));
    // A runtime directory set by the session is kept; the temporary folder only fills in when
    // there is none.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    }
    std::printf("\nzarnik --ai-intent as a whole process (1 000 invoices), median of %d runs, ms\n", kRuns);
    // The value processMs() returns is dropped here, since medianMs() times the whole call.
    const auto timeIntent = [&](const QString& text) {
        return medianMs(kRuns, [&](int) { processMs({QStringLiteral("--ai-intent"), text}, environment); });
    };
    std::printf("%s %9.1f\n", qPrintable(QStringLiteral("«накладная для счёта 5»").leftJustified(52)),
                timeIntent(QStringLiteral("накладная для счёта 5")));
    // The request travels as a single command-line argument, which Linux limits to 128 KiB; 100
    // 000 bytes stay below that, while the larger sizes of the first table would not.
    for (const Pattern& pattern : kPatterns) {
        std::printf("%s %9.1f\n", qPrintable((label(pattern) + QStringLiteral(" 100 kB")).leftJustified(52)),
                    timeIntent(request(pattern, 100 * 1000)));
    }
    return 0;
}
