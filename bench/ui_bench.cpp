// Window timings over a store of 10 000 invoices, offscreen, with every section of the main window
// built: the main window from start to shown, an editor of the newest invoice (stored last, 40
// lines) until its first preview, one keystroke in it until the store and every shown screen
// follow, one edit until the preview is redrawn (without the pause the editor waits before
// redrawing), and the lines' cells of one paint for the first and the last stored invoice.

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "app/AppDelegate.h"
#include "app/MainSplitViewController.h"
#include "app/MainWindow.h"
#include "app/SidebarSection.h"
#include "app/invoices/InvoiceEditorViewController.h"
#include "app/invoices/InvoiceEditorWindowController.h"
#include "app/invoices/InvoiceLinesModel.h"
#include "documents/StoreDocuments.h"
#include "model/Store.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr int kInvoices = 10000;
constexpr int kLines = 40;
constexpr int kKeystrokes = 41;
constexpr int kPaints = 101;

void waitUntilExposed(QWidget* window) {
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents(); // the first paint
}

struct BenchInvoices {
    QUuid first; // stored first
    QUuid last;  // stored last: the newest
};

QList<InvoiceLine> benchLines() {
    QList<InvoiceLine> lines;
    for (int i = 0; i < kLines; ++i) {
        lines.append(makeInvoiceLine(QStringLiteral("Пакет полиэтиленовый %1×190").arg(100 + i),
                                     QStringLiteral("шт"), 1 + i % 7, 12.5 + i));
    }
    return lines;
}

// The bench database, with its first and its last invoice given 40 lines.
BenchInvoices writeDatabase(const QString& folder) {
    AppData data = benchDatabase(kInvoices);
    data.invoices.first().lines = benchLines();
    data.invoices.last().lines = benchLines();
    Store store(folder);
    store.replaceData(data);
    store.writeNow();
    return {data.invoices.first().id, data.invoices.last().id};
}

std::unique_ptr<AppDelegate> launch() {
    auto delegate = std::make_unique<AppDelegate>();
    delegate->applicationDidFinishLaunching();
    waitUntilExposed(delegate->mainWindow());
    if (Store::shared()->data().invoices.size() != kInvoices) {
        std::fprintf(stderr, "the store holds %lld invoices\n",
                     static_cast<long long>(Store::shared()->data().invoices.size()));
    }
    return delegate;
}

void quit(std::unique_ptr<AppDelegate>& delegate) {
    delegate->closeAllEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delegate.reset();
}

double mainWindowShown() {
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<AppDelegate> delegate = launch();
    const double ms = elapsedMs(timer);
    quit(delegate);
    return ms;
}

// Every section of the main window built, then the invoice list shown again.
void buildEverySection(AppDelegate& delegate) {
    MainSplitViewController* split = delegate.mainWindow()->split();
    for (const SidebarSection section : allSidebarSections()) {
        split->select(section);
        QCoreApplication::processEvents();
    }
    split->select(SidebarSection::Invoices);
    QCoreApplication::processEvents();
}

InvoiceEditorViewController* openEditor(AppDelegate& delegate, const QUuid& id) {
    delegate.openEditor(id, false);
    InvoiceEditorWindowController* window = delegate.editorWindow(id);
    waitUntilExposed(window);
    return window->editor();
}

void closeEditors(AppDelegate& delegate) {
    delegate.closeAllEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct EditorTimes {
    double opened = 0;
    double edited = 0;
    double openedCpu = 0;
};

EditorTimes editorTimes(AppDelegate& delegate, const QUuid& id, int run) {
    EditorTimes times;
    QElapsedTimer timer;
    timer.start();
    double cpu = threadCpuMs();
    InvoiceEditorViewController* editor = openEditor(delegate, id);
    if (editor->previewDocument()->status() != QPdfDocument::Status::Ready ||
        editor->linesModel()->rowCount() != kLines) {
        std::fprintf(stderr, "the editor opened without its %d lines or its preview\n", kLines);
    }
    times.opened = elapsedMs(timer);
    times.openedCpu = threadCpuMs() - cpu;

    // The redraw begins when the preview's document is closed and ends when the new one is ready.
    QElapsedTimer redraw;
    double redrawMs = -1;
    const QMetaObject::Connection watch = QObject::connect(
        editor->previewDocument(), &QPdfDocument::statusChanged, [&](QPdfDocument::Status status) {
            if (status == QPdfDocument::Status::Null) {
                redraw.start();
            } else if (status == QPdfDocument::Status::Ready && redraw.isValid()) {
                redrawMs = elapsedMs(redraw);
            }
        });
    InvoiceLinesModel* lines = editor->linesModel();
    timer.restart();
    lines->setData(lines->index(run % kLines, InvoiceLinesModel::Qty), QString::number(run + 2),
                   Qt::EditRole);
    const double editMs = elapsedMs(timer);
    while (redrawMs < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QCoreApplication::processEvents(); // the view's repaint
    QObject::disconnect(watch);
    times.edited = editMs + redrawMs;

    closeEditors(delegate);
    // The delayed save of the edit happens here, not inside the next measurement.
    QElapsedTimer saved;
    saved.start();
    while (saved.elapsed() < 600) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return times;
}

struct KeystrokeTimes {
    double followed = 0;  // the store changed and every shown screen's rows up to date
    double repainted = 0; // and the windows painted again
};

// Keystrokes into «Основание» of the editor: each until its change has reached the store and the
// shown screens, and until the windows have painted it.
KeystrokeTimes keystrokeTimes(AppDelegate& delegate, const QUuid& id) {
    InvoiceEditorViewController* editor = openEditor(delegate, id);
    QLineEdit* note = editor->controls().note;
    note->setFocus();
    QCoreApplication::processEvents();
    std::vector<double> followed;
    std::vector<double> repainted;
    for (int key = 0; key < kKeystrokes; ++key) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(note, Qt::Key_D);
        followed.push_back(elapsedMs(timer));
        QCoreApplication::processEvents();
        repainted.push_back(elapsedMs(timer));
    }
    if (!Store::shared()->findInvoice(id)->note.endsWith(QStringLiteral("ddd"))) {
        std::fprintf(stderr, "the keystrokes did not reach the store\n");
    }
    closeEditors(delegate);
    return {median(followed), median(repainted)};
}

// The cells one paint of the lines' table asks for: every column of the 40 rows, in the roles a
// styled item delegate reads.
double linesPaintMs(AppDelegate& delegate, const QUuid& id) {
    InvoiceEditorViewController* editor = openEditor(delegate, id);
    const InvoiceLinesModel* lines = editor->linesModel();
    const int roles[] = {Qt::FontRole,       Qt::TextAlignmentRole, Qt::ForegroundRole, Qt::CheckStateRole,
                         Qt::DecorationRole, Qt::DisplayRole,       Qt::BackgroundRole};
    std::vector<double> times;
    qsizetype answered = 0;
    for (int paint = 0; paint < kPaints; ++paint) {
        QElapsedTimer timer;
        timer.start();
        for (int row = 0; row < lines->rowCount(); ++row) {
            for (int column = 0; column < InvoiceLinesModel::ColumnCount; ++column) {
                const QModelIndex cell = lines->index(row, column);
                for (const int role : roles) {
                    answered += lines->data(cell, role).isValid() ? 1 : 0;
                }
            }
        }
        times.push_back(elapsedMs(timer));
    }
    if (answered == 0) {
        std::fprintf(stderr, "the lines answered nothing\n");
    }
    closeEditors(delegate);
    return median(times);
}

struct PreviewParts {
    double render = 0; // the invoice drawn into PDF bytes
    double load = 0;   // the bytes read into a PDF document
};

// The two parts of a preview's redraw, apart.
PreviewParts previewParts(const QUuid& id) {
    std::vector<double> render;
    std::vector<double> load;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        QByteArray bytes =
            StoreDocuments::renderInvoicePDF(*Store::shared(), *Store::shared()->findInvoice(id)).pdf;
        render.push_back(elapsedMs(timer));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        timer.restart();
        document.load(&buffer);
        load.push_back(elapsedMs(timer));
    }
    return {median(render), median(load)};
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir folder;
    useBenchFolder(folder.path());
    QApplication app(argc, argv);
    const BenchInvoices ids = writeDatabase(folder.path());

    std::vector<double> shown;
    for (int run = 0; run < kRuns; ++run) {
        shown.push_back(mainWindowShown());
    }
    std::unique_ptr<AppDelegate> delegate = launch();
    buildEverySection(*delegate);
    std::vector<double> opened;
    std::vector<double> edited;
    std::vector<double> openedCpu;
    for (int run = 0; run < kRuns; ++run) {
        const EditorTimes times = editorTimes(*delegate, ids.last, run);
        opened.push_back(times.opened);
        edited.push_back(times.edited);
        openedCpu.push_back(times.openedCpu);
    }
    const KeystrokeTimes keystroke = keystrokeTimes(*delegate, ids.last);
    const double paintLast = linesPaintMs(*delegate, ids.last);
    const double paintFirst = linesPaintMs(*delegate, ids.first);
    const PreviewParts preview = previewParts(ids.last);
    quit(delegate);

    std::printf("median of %d runs, %d invoices, every section built, offscreen; wall times\n", kRuns,
                kInvoices);
    std::printf("main window, store load to shown       %8.1f ms  (aim < 600)\n", median(shown));
    std::printf("editor of the newest invoice (%d lines) %8.1f ms  (aim < 150; processor time %.1f ms)\n",
                kLines, median(opened), median(openedCpu));
    std::printf("one keystroke, store and shown screens %8.2f ms  (aim < 2; median of %d)\n",
                keystroke.followed, kKeystrokes);
    std::printf("  the same with the windows repainted  %8.2f ms\n", keystroke.repainted);
    std::printf("one edit to redrawn preview            %8.1f ms  (aim < 30, without the %d ms pause)\n",
                median(edited), InvoiceEditorViewController::kPreviewDelayMs);
    std::printf("  of which the invoice drawn           %8.1f ms, read into a document %.1f ms\n",
                preview.render, preview.load);
    std::printf("lines' cells of one paint, last stored %8.3f ms  (aim < 0.5; median of %d)\n", paintLast,
                kPaints);
    std::printf("  the same, first stored               %8.3f ms\n", paintFirst);
    return 0;
}
