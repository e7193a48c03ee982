// Load and save times of the data file for databases of 1 000, 10 000 and 50 000 invoices (or the
// sizes given as arguments), and how the times grow from 10 000 to 50 000.

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Times a store's construction and its next write over a folder filled beforehand, and prints
// medians for each size. The main function keeps the medians by size, so that two sizes can be
// compared at the end.
constexpr int kRuns = 5;
struct Times {
    double load = 0;
    double save = 0;
};

Times measure(int invoices) {
    QTemporaryDir folder;
    {
        // This store lives in its own block, so it is destroyed before the timed stores open the
        // same folder.
        Store store(folder.path());
        store.replaceData(benchDatabase(invoices));
        store.writeNow();
    }
    std::vector<double> loads;
    std::vector<double> saves;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The constructor is the whole load figure; the store's destruction at the end of the pass
        // falls outside both timings.
        Store store(folder.path());
        loads.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        store.writeNow();
        saves.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Divided by 1024 × 1024: a file of 52428800 bytes prints as 50.0.
    const double megabytes = QFileInfo(folder.filePath(QStringLiteral("data.json"))).size() / 1048576.0;
    const Times times{median(loads), median(saves)};
    std::printf("%8d invoices  %7.1f MB  load %8.1f ms  save %8.1f ms\n", invoices, megabytes, times.load,
                times.save);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("median of %d runs (load = read + decode + fix-ups, save = encode + atomic write)\n", kRuns);
    QList<int> sizes{1000, 10000, 50000};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i) {
            sizes.append(QString::fromLocal8Bit(argv[i]).toInt());
        }
    }
    // Keyed by size: a size given twice is measured twice, and the later medians replace the
    // earlier.
    QMap<int, Times> times;
    for (const int invoices : sizes) {
        times.insert(invoices, measure(invoices));
    }
    // Both sizes must be present, since operator[] would insert zero times for a missing one.
    // Loads of 20 ms and 100 ms print x5.00.
    if (times.contains(10000) && times.contains(50000)) {
        std::printf("50000 / 10000 invoices: load x%.2f, save x%.2f (x5 is linear)\n",
                    times[50000].load / times[10000].load, times[50000].save / times[10000].save);
    }
    return 0;
}
