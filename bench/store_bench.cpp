// Load and save times of the data file for databases of 1 000, 10 000 and 50 000 invoices.

#include "BenchDatabase.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void measure(int invoices) {
    QTemporaryDir folder;
    {
        Store store(folder.path());
        store.replaceData(benchDatabase(invoices));
        store.writeNow();
    }
    std::vector<double> loads;
    std::vector<double> saves;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        Store store(folder.path());
        loads.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        store.writeNow();
        saves.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double megabytes = QFileInfo(folder.filePath(QStringLiteral("data.json"))).size() / 1048576.0;
    std::printf("%8d invoices  %7.1f MB  load %8.1f ms  save %8.1f ms\n", invoices, megabytes, median(loads),
                median(saves));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("median of %d runs (load = read + decode + fix-ups, save = encode + atomic write)\n", kRuns);
    for (const int invoices : {1000, 10000, 50000}) {
        measure(invoices);
    }
    return 0;
}
