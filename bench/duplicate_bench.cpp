// "--duplicate" on a 50 000-invoice data folder, as a whole process, against Debian's python3
// loading the same data.json with json.load and writing it back with json.dump, and against the
// floor for a store that rewrites its whole file: RapidJSON parsing the file and writing it back
// pretty-printed, flushed to the disk and renamed over the old one, in this process.

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "model/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kInvoices = 50000;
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
    const double ms = elapsedMs(timer);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::exit(1);
    }
    return ms;
}

void failFloor(const char* what, const QByteArray& path) {
    std::fprintf(stderr, "floor: cannot %s %s\n", what, path.constData());
    std::exit(1);
}

// Milliseconds for RapidJSON to read `path`, parse it, write it back pretty-printed with the store's
// two-space indent into a file beside it, flush that to the disk and rename it over `path`.
double timeFloor(const QString& path) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failFloor("read", target);
    }
    const QByteArray text = file.readAll();
    file.close();
    rapidjson::Document document;
    document.Parse(text.constData(), static_cast<size_t>(text.size()));
    if (document.HasParseError()) {
        failFloor("parse", target);
    }
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    document.Accept(writer);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto size = static_cast<ssize_t>(buffer.GetSize());
    if (fd < 0 || ::write(fd, buffer.GetString(), buffer.GetSize()) != size || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        failFloor("write", temporary);
    }
    return elapsedMs(timer);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QTemporaryDir pythonFolder;
    QTemporaryDir floorFolder;
    const QString dataFile = folder.filePath(QStringLiteral("data.json"));
    const QString pythonFile = pythonFolder.filePath(QStringLiteral("data.json"));
    const QString floorFile = floorFolder.filePath(QStringLiteral("data.json"));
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
    std::vector<double> floorTimes;
    for (int run = 0; run < kRuns; ++run) {
        writeBytes(dataFile, bytes);
        writeBytes(pythonFile, bytes);
        writeBytes(floorFile, bytes);
        // The copies reach the disk first, so that the program's own flush of its save does not
        // write them too.
        ::sync();
        zarnik.push_back(timeProcess(QStringLiteral(ZARNIK_BINARY), duplicate, environment));
        reference.push_back(timeProcess(QStringLiteral("/usr/bin/python3"), python, environment));
        floorTimes.push_back(timeFloor(floorFile));
    }
    const double ours = median(zarnik);
    const double theirs = median(reference);
    const double bare = median(floorTimes);
    std::printf("%d invoices, %.1f MB, median of %d runs\n", kInvoices, bytes.size() / 1048576.0, kRuns);
    std::printf("  %-48s %8.1f ms\n", "zarnik --duplicate", ours);
    std::printf("  %-48s %8.1f ms\n", "python3 json.load + json.dump", theirs);
    std::printf("  %-48s %8.2f    aim <= 0.25\n", "ratio to python3", ours / theirs);
    std::printf("  %-48s %8.1f ms\n", "RapidJSON parse + pretty write + fsync + rename", bare);
    std::printf("  %-48s %8.2f    aim <= 1.20\n", "ratio to RapidJSON", ours / bare);
    return 0;
}
