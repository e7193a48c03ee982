// A store's immediate save against its floor: encoding the same database and writing the text durably
// (temporary file, write, flush, rename) with nothing else. Run in pairs, one after the other, so that a
// busy machine weighs on both alike. Also the peak memory of each above what the process held before
// it, against the size of the text. Arguments: the numbers of invoices (50000 200000).

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "model/DurableFile.h"
#include "model/RecordCoding.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kPairs = 7;

// A field of /proc/self/status in KiB.
qint64 statusKiB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// The peak resident memory starts again from what is resident now.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

struct Measured {
    double ms = 0;
    double peakMiB = 0; // above what was resident before
};

Measured measure(const std::function<void()>& work) {
    resetPeak();
    const qint64 before = statusKiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    work();
    Measured measured;
    measured.ms = elapsedMs(timer);
    measured.peakMiB = double(statusKiB("VmHWM:") - before) / 1024.0;
    return measured;
}

double medianOf(const std::vector<Measured>& runs, double Measured::*field) {
    std::vector<double> values;
    for (const Measured& run : runs) {
        values.push_back(run.*field);
    }
    return median(values);
}

void run(int invoices) {
    QTemporaryDir folder;
    useBenchFolder(folder.path());
    Store store(folder.path(), Store::Password::Unread);
    store.replaceData(benchDatabase(invoices, 2));
    if (!store.writeNow()) {
        std::fprintf(stderr, "the first save failed: %s\n", qPrintable(store.saveError()));
        return;
    }
    const QString floorFile = QDir(folder.path()).filePath(QStringLiteral("floor.json"));
    qint64 textBytes = 0;
    std::vector<Measured> saves;
    std::vector<Measured> floors;
    for (int pair = 0; pair < kPairs; ++pair) {
        store.change([pair](AppData& data) { data.settings.nextNumber = 1000 + pair; });
        saves.push_back(measure([&] {
            if (!store.writeNow()) {
                std::fprintf(stderr, "a save failed: %s\n", qPrintable(store.saveError()));
            }
        }));
        floors.push_back(measure([&] {
            const QByteArray text = encodeAppData(store.data(), PasswordInFile::Omit);
            textBytes = text.size();
            if (!DurableFile::write(floorFile, text)) {
                std::fprintf(stderr, "the floor's write failed\n");
            }
        }));
    }
    const double save = medianOf(saves, &Measured::ms);
    const double floor = medianOf(floors, &Measured::ms);
    const double text = double(textBytes) / 1048576.0;
    std::printf("%d invoices, data.json %.1f MiB, median of %d pairs\n", invoices, text, kPairs);
    std::printf("  %-44s %8.1f ms   peak %+7.1f MiB\n", "store's save (writeNow)", save,
                medianOf(saves, &Measured::peakMiB));
    std::printf("  %-44s %8.1f ms   peak %+7.1f MiB\n", "encoding + durable write alone", floor,
                medianOf(floors, &Measured::peakMiB));
    std::printf("  %-44s %8.2f    aim <= 1.05\n", "ratio", save / floor);
    std::printf("  %-44s %8.2f    aim <= 1.00\n", "save's peak in copies of the text",
                medianOf(saves, &Measured::peakMiB) / text);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
    }
    if (sizes.empty()) {
        sizes = {50000, 200000};
    }
    for (const int invoices : sizes) {
        run(invoices);
    }
    return 0;
}
