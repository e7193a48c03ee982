// The delayed save at 50 000 invoices (about 55 MB of data.json), offscreen: the save itself
// (encode, write, flush to disk, rename) as one immediate save does it; the first change after the
// start and one after it, on the window's thread; the longest stall of the window's thread while a
// user types into an invoice editor in bursts, so that saves run while the typing goes on; and how
// long after the last key data.json holds it. Arguments: the number of invoices and of lines per
// invoice (50000 2).

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/invoices/InvoiceEditorViewController.h"
#include "app/invoices/InvoiceEditorWindowController.h"
#include "model/Store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

constexpr int kSaveRuns = 5;
// Bursts of keys 80 ms apart, then a pause; the pauses differ, so that the next burst meets the
// delayed save at different points of its work.
constexpr int kKeysPerBurst = 8;
constexpr int kKeyGapMs = 80;
const int kPausesMs[] = {450, 520, 600, 480, 700, 560, 650, 430, 500, 620};

void waitUntilExposed(QWidget* window) {
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents();
}

// Turns the event loop for about `ms`.
void runFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

ino_t inodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The gaps between the turns of the window thread's event loop, seen by a 1 ms timer: the longest
// in wall time, and the processor time the thread spent in it.
class StallWatch {
public:
    StallWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuMs();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return m_longest; }
    double longestCpuMs() const { return m_longestCpu; }
    double longestCpuOfAnyMs() const { return m_mostCpu; }

private:
    void tick() {
        const double now = elapsedMs(m_clock);
        const double cpu = threadCpuMs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestCpu = cpu - m_lastCpu;
        }
        m_mostCpu = std::max(m_mostCpu, cpu - m_lastCpu);
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_lastCpu = 0;
    double m_longest = 0;
    double m_longestCpu = 0;
    double m_mostCpu = 0;
};

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    useBenchFolder(folder.path());
    QApplication app(argc, argv);
    const int invoices = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    const int lines = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2;
    const QString dataFile = folder.filePath(QStringLiteral("data.json"));
    QUuid newest;
    {
        Store store(folder.path());
        store.replaceData(benchDatabase(invoices, lines));
        store.writeNow();
        newest = store.data().invoices.last().id;
    }
    const double megabytes = static_cast<double>(QFileInfo(dataFile).size()) / 1048576.0;

    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    waitUntilExposed(delegate->mainWindow());
    Store& store = *Store::shared();

    // The first change after the start, made a moment after the window shows as a user's first key
    // would be, then one more: the window thread's time for each.
    runFor(300);
    const auto changeMs = [&](const QString& note) {
        QElapsedTimer timer;
        timer.start();
        store.change([&](AppData& data) { data.invoices.first().note = note; });
        return elapsedMs(timer);
    };
    const double firstChangeMs = changeMs(QStringLiteral("первое"));
    const double laterChangeMs = changeMs(QStringLiteral("второе"));

    std::vector<double> saves;
    for (int run = 0; run < kSaveRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        store.writeNow();
        saves.push_back(elapsedMs(timer));
    }

    delegate->openEditor(newest, false);
    InvoiceEditorWindowController* window = delegate->editorWindow(newest);
    waitUntilExposed(window);
    QLineEdit* note = window->editor()->controls().note;
    note->setFocus();
    runFor(1000);

    // Typing in bursts, the keys sent from the event loop like a user's.
    StallWatch watch;
    std::vector<double> keyMs;
    int keysLeft = 0;
    int burst = 0;
    bool typing = true;
    QTimer keys;
    keys.setTimerType(Qt::PreciseTimer);
    keys.setSingleShot(true);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        if (keysLeft == 0) {
            if (burst == static_cast<int>(std::size(kPausesMs))) {
                typing = false;
                return;
            }
            keysLeft = kKeysPerBurst;
        }
        QElapsedTimer key;
        key.start();
        QTest::keyClick(note, Qt::Key_D);
        keyMs.push_back(elapsedMs(key));
        --keysLeft;
        keys.start(keysLeft == 0 ? kPausesMs[burst++] : kKeyGapMs);
    });
    watch.start();
    keys.start(0);
    while (typing) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    runFor(800);
    watch.stop();
    store.waitForSaves();
    runFor(500);

    // One last key, then the first data.json that holds it.
    const ino_t before = inodeOf(dataFile);
    QElapsedTimer sinceKey;
    QTest::keyClick(note, Qt::Key_X);
    sinceKey.start();
    double completeMs = -1;
    ino_t seen = before;
    // Looked at every 2 ms, so that the looking takes no processor from the save.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    double writingMs = -1; // the encoded text starts to go to its temporary file
    const QDir folderDir(folder.path());
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (writingMs < 0 && !folderDir.entryList({QStringLiteral("data.json.*")}, QDir::Files).isEmpty()) {
            writingMs = elapsedMs(sinceKey);
        }
        const ino_t now = inodeOf(dataFile);
        if (now != 0 && now != seen) {
            seen = now;
            const double at = elapsedMs(sinceKey);
            QFile file(dataFile);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("ddddx")) {
                completeMs = at;
            }
        }
    });
    poll.start(2);
    while (completeMs < 0 && sinceKey.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    poll.stop();
    if (!store.findInvoice(newest)->note.endsWith(QStringLiteral("dx"))) {
        std::fprintf(stderr, "the keys did not reach the store\n");
    }
    delegate->closeAllEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delegate.reset();

    std::printf("%d invoices of %d lines, data.json %.1f MB, offscreen\n", invoices, lines, megabytes);
    std::printf("one save (encode, write, flush, rename)      %8.1f ms  (aim < 300; median of %d)\n",
                median(saves), kSaveRuns);
    std::printf("the first change after the start            %8.1f ms  (aim < 10; a later one %.1f ms)\n",
                firstChangeMs, laterChangeMs);
    std::printf("longest stall of the window thread, typing  %8.1f ms  (aim < 20; %.1f ms of it on the "
                "processor)\n",
                watch.longestMs(), watch.longestCpuMs());
    std::printf("  most processor time between two turns     %8.1f ms\n", watch.longestCpuOfAnyMs());
    std::printf("  keystrokes: median %.2f ms, longest %.1f ms\n", median(keyMs),
                *std::max_element(keyMs.begin(), keyMs.end()));
    std::printf("data.json holds the last key after          %8.1f ms  (aim < 650; its writing began at "
                "%.1f ms)\n",
                completeMs, writingMs);
    return 0;
}
