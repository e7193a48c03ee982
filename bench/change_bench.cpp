// The cost of one change of a 50 000-invoice database with observers of payments and of the
// records touched: the change itself, the comparisons that name the invoices whose payments changed
// and the records touched, and the clean-up of numbers, without the save.

#include "BenchDatabase.h"
#include "model/Notifications.h"
#include "model/PaymentsSnapshot.h"
#include "model/Store.h"
#include "model/StoreSnapshot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kInvoices = 50000;
// An odd count, so that the sorted times have one true middle, at index 50.
constexpr int kRuns = 101;

// Does not run the event loop, so work that a change leaves queued is outside the figure.
double medianMs(const std::function<void(int run)>& work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work(run);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    // Declared after the folder, so the store is destroyed while its directory still exists.
    Store store(folder.path());
    store.replaceData(benchDatabase(kInvoices));
    const QUuid middle = store.data().invoices[kInvoices / 2].id;
    // As in the window application, something observes payments.
    QObject observer;
    // The empty handlers add next to nothing themselves; with them connected, the figures include
    // the work done for observers. Both connections end with `observer`.
    QObject::connect(&Notifications::instance(), &Notifications::paymentsChanged, &observer,
                     [](const QUuid&) {});
    QObject::connect(&Notifications::instance(), &Notifications::storeChanged, &observer,
                     [](const StoreChange&) {});

    std::printf("%d invoices, median of %d runs\n", kInvoices, kRuns);
    // The baseline: whatever a change costs when it touches nothing, to be subtracted from the
    // lines below.
    std::printf("  empty change                         %7.3f ms\n",
                medianMs([&](int) { store.change([](AppData&) {}); }));
    std::printf("  note of one invoice edited           %7.3f ms\n", medianMs([&](int run) {
                    // Run n edits invoice n, so kInvoices must not be smaller than kRuns. The new
                    // text differs from the generated note, which makes every run a real edit.
                    store.change([&](AppData& data) { data.invoices[run].note = QString::number(run); });
                }));
    std::printf("  one invoice written back unchanged   %7.3f ms\n",
                medianMs([&](int) { store.updateInvoice(*store.invoice(middle)); }));
    std::printf("  note of one invoice written back     %7.3f ms\n", medianMs([&](int run) {
                    // Works on a copy, since the edit has to reach the store through
                    // updateInvoice. The run number gives a different note each time, unlike the
                    // unchanged write above.
                    Invoice edited = *store.findInvoice(middle);
                    edited.note = QString::number(run);
                    store.updateInvoice(edited);
                }));
    std::printf("  payment added to one invoice         %7.3f ms\n", medianMs([&](int run) {
                    // The arrow needs a payment list to be present; benchDatabase gives one to
                    // every invoice, so this appends a second payment.
                    store.change([&](AppData& data) { data.invoices[run].payments->append(Payment{}); });
                }));
    // Taken after the edits above, so the timed updates compare equal data and show the cost of
    // finding no difference.
    PaymentsSnapshot snapshot(store.data().invoices);
    std::printf("  comparison of payments alone         %7.3f ms\n",
                medianMs([&](int) { (void)snapshot.update(store.data().invoices); }));
    // Builds a whole snapshot in every run and discards it, so its destruction is timed as well.
    std::printf("  taking the snapshot (first change)   %7.3f ms\n",
                medianMs([&](int) { (void)PaymentsSnapshot(store.data().invoices); }));
    StoreSnapshot records(store.data());
    std::printf("  comparison of records alone          %7.3f ms\n",
                medianMs([&](int) { (void)records.update(store.data()); }));
    // Copied once outside the timer; the clean-up takes data it may modify, and this keeps it off
    // the store's own.
    AppData copy = store.data();
    std::printf("  clean-up of numbers alone            %7.3f ms\n",
                medianMs([&](int) { replaceNonFinite(copy); }));
    return 0;
}
