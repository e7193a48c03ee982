// "--duplicate" on a 10 000-invoice data folder, as a whole process, against Debian's python3
// loading the same data.json with json.load and writing it back with json.dump.

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kInvoices = 10000;
constexpr int kRuns = 9;

const char* const kPythonRoundTrip = "import json, sys\n"
                                     "with open(sys.argv[1], encoding='utf-8') as f:\n"
                                     "    data = json.load(f)\n"
                                     "with open(sys.argv[1], 'w', encoding='utf-8') as f:\n"
                                     "    json.dump(data, f, indent=2, sort_keys=True, ensure_ascii=False)\n";

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Milliseconds from start to exit; exits the benchmark when the program fails.
double timeProcess(const QString& program, const QStringList& args, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.waitForFinished(120000);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QTemporaryDir pythonFolder;
    const QString dataFile = folder.filePath(QStringLiteral("data.json"));
    const QString pythonFile = pythonFolder.filePath(QStringLiteral("data.json"));
    // With a folder argument only that data folder is made, for profiling the command by hand.
    const QString dataFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : folder.path();
    {
        Store store(dataFolder);
        store.replaceData(benchDatabase(kInvoices));
        store.writeNow();
    }
    if (argc > 1) {
        return 0;
    }
    QFile original(dataFile);
    original.open(QIODevice::ReadOnly);
    const QByteArray bytes = original.readAll();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZARNIK_DATA_DIR"), folder.path());
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR"))) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
    }
    const QStringList duplicate{QStringLiteral("--duplicate"), QStringLiteral("А-%1").arg(kInvoices / 2)};
    const QStringList python{QStringLiteral("-c"), QString::fromUtf8(kPythonRoundTrip), pythonFile};

    std::vector<double> zarnik;
    std::vector<double> reference;
    for (int run = 0; run < kRuns; ++run) {
        writeBytes(dataFile, bytes);
        writeBytes(pythonFile, bytes);
        // The copies reach the disk first, so that the program's own flush of its save does not
        // write them too.
        ::sync();
        zarnik.push_back(timeProcess(QStringLiteral(ZARNIK_BINARY), duplicate, environment));
        reference.push_back(timeProcess(QStringLiteral("/usr/bin/python3"), python, environment));
    }
    const double ours = median(zarnik);
    const double theirs = median(reference);
    std::printf("%d invoices, %.1f MB, median of %d runs\n", kInvoices, bytes.size() / 1048576.0, kRuns);
    std::printf("  zarnik --duplicate            %8.1f ms\n", ours);
    std::printf("  python3 json.load + json.dump %8.1f ms\n", theirs);
    std::printf("  ratio                         %8.2f\n", ours / theirs);
    return 0;
}
