// Window timings over a store of 10 000 invoices, offscreen: the main window from start to shown,
// an invoice editor of 40 lines until its first preview, and one edit until the preview is redrawn
// (without the pause the editor waits before redrawing).

#include "BenchDatabase.h"
#include "app/AppDelegate.h"
#include "app/MainWindow.h"
#include "app/invoices/InvoiceEditorViewController.h"
#include "app/invoices/InvoiceEditorWindowController.h"
#include "app/invoices/InvoiceLinesModel.h"
#include "model/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QUuid>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 7;
constexpr int kInvoices = 10000;
constexpr int kLines = 40;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsedMs(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void waitUntilExposed(QWidget* window) {
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QCoreApplication::processEvents(); // the first paint
}

// The bench database, with its first invoice given 40 lines; returns that invoice's id.
QUuid writeDatabase(const QString& folder) {
    AppData data = benchDatabase(kInvoices);
    Invoice& invoice = data.invoices.first();
    invoice.lines.clear();
    for (int i = 0; i < kLines; ++i) {
        invoice.lines.append(makeInvoiceLine(QStringLiteral("Пакет полиэтиленовый %1×190").arg(100 + i),
                                             QStringLiteral("шт"), 1 + i % 7, 12.5 + i));
    }
    Store store(folder);
    store.replaceData(data);
    store.writeNow();
    return invoice.id;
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
    Store::setShared(nullptr);
}

double mainWindowShown() {
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<AppDelegate> delegate = launch();
    const double ms = elapsedMs(timer);
    quit(delegate);
    return ms;
}

struct EditorTimes {
    double opened = 0;
    double edited = 0;
};

EditorTimes editorTimes(AppDelegate& delegate, const QUuid& id, int run) {
    EditorTimes times;
    QElapsedTimer timer;
    timer.start();
    delegate.openEditor(id, false);
    InvoiceEditorWindowController* window = delegate.editorWindow(id);
    waitUntilExposed(window);
    InvoiceEditorViewController* editor = window->editor();
    if (editor->previewDocument()->status() != QPdfDocument::Status::Ready ||
        editor->linesModel()->rowCount() != kLines) {
        std::fprintf(stderr, "the editor opened without its %d lines or its preview\n", kLines);
    }
    times.opened = elapsedMs(timer);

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

    delegate.closeAllEditors();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return times;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir folder;
    qputenv("ZARNIK_DATA_DIR", folder.path().toUtf8());
    qputenv("ZARNIK_DEFAULTS_DOMAIN",
            ("zarnik-bench-" + QUuid::createUuid().toString(QUuid::Id128)).toUtf8());
    QApplication app(argc, argv);
    const QUuid id = writeDatabase(folder.path());

    std::vector<double> shown;
    for (int run = 0; run < kRuns; ++run) {
        shown.push_back(mainWindowShown());
    }
    std::unique_ptr<AppDelegate> delegate = launch();
    std::vector<double> opened;
    std::vector<double> edited;
    for (int run = 0; run < kRuns; ++run) {
        const EditorTimes times = editorTimes(*delegate, id, run);
        opened.push_back(times.opened);
        edited.push_back(times.edited);
    }
    quit(delegate);

    std::printf("median of %d runs, %d invoices, offscreen\n", kRuns, kInvoices);
    std::printf("main window, store load to shown    %8.1f ms  (aim < 600)\n", median(shown));
    std::printf("editor of %d lines to first preview %8.1f ms  (aim < 150)\n", kLines, median(opened));
    std::printf("one edit to redrawn preview         %8.1f ms  (aim < 30, without the %d ms pause)\n",
                median(edited), InvoiceEditorViewController::kPreviewDelayMs);
    return 0;
}
