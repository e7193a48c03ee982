// "--import-partners" of 10 000, 30 000 and 100 000 new rows, as a whole process on a fresh data
// folder, and the decision step alone (PartnerImport::apply) on the same rows with as many stored.

#include "BenchTiming.h"
#include "model/AppData.h"
#include "references/PartnerImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Times a bulk partner import in two ways and prints both figures for each row count: the
// application run as a child process over a CSV file, and PartnerImport::apply called directly in
// this process. Separate helpers build the CSV and the in-memory list, but they give row i the
// same name and INN. A CSV that cannot be opened or a child that exits with an error ends the
// program, so such a run gives no figure.
constexpr int kRuns = 3;

QByteArray csvOf(int rows) {
    QByteArray csv = "Наименование;ИНН;КПП\n";
    for (int i = 0; i < rows; ++i) {
        csv += "ООО Партнёр " + QByteArray::number(i) + ";" + QByteArray::number(7700000000LL + i) +
               ";770101001\n";
    }
    return csv;
}

// firstInn is an offset added to the base number, not a whole INN: partners(10000, 5000) covers
// 7700005000 to 7700014999.
QList<Counterparty> partners(int count, qint64 firstInn) {
    QList<Counterparty> list;
    for (int i = 0; i < count; ++i) {
        Counterparty cp;
        cp.name = QStringLiteral("ООО Партнёр %1").arg(firstInn + i);
        cp.inn = QString::number(7700000000LL + firstInn + i);
        list.append(cp);
    }
    return list;
}

double importMs(int rows) {
    return medianMs(kRuns, [rows](int) {
        // A new directory for each run leaves no partners from the run before, so the rows are new
        // to the import again.
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("partners.csv"));
        QFile file(csv);
        if (!file.open(QIODevice::WriteOnly) || file.write(csvOf(rows)) < 0) {
            std::exit(1);
        }
        // Closing flushes QFile's buffer, so the child process reads the complete file.
        file.close();
        QProcess zarnik;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZARNIK_DATA_DIR"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        zarnik.setProcessEnvironment(environment);
        zarnik.start(QStringLiteral(ZARNIK_BINARY), {QStringLiteral("--import-partners"), csv});
        // The limit is ten minutes; waitForFinished() also returns false when the program could
        // not be started.
        if (!zarnik.waitForFinished(600000) || zarnik.exitCode() != 0) {
            std::fprintf(stderr, "zarnik failed: %s\n", zarnik.readAllStandardError().constData());
            std::exit(1);
        }
    });
}

double applyMs(int rows) {
    const QList<Counterparty> incoming = partners(rows, 0);
    return medianMs(kRuns, [&](int) {
        // Rebuilt in each run so that no run sees what the previous one added. With 10 000 rows
        // the stored partners are 5000 to 14999 and the incoming ones 0 to 9999, so 5000 to 9999
        // match.
        AppData data;
        data.counterparties = partners(rows, rows / 2); // half the rows are known already
        PartnerImport::apply(data, incoming);
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("%-8s %14s %16s\n", "rows", "process (ms)", "apply (ms)");
    for (const int rows : {10000, 30000, 100000}) {
        std::printf("%-8d %14.0f %16.1f\n", rows, importMs(rows), applyMs(rows));
        std::fflush(stdout);
    }
    return 0;
}
