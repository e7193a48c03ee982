// The bank-import window offscreen over a 10 000-document statement and 10 000 stored invoices: from
// creating the window (reading and planning the file) until its table is shown, and one change of
// selection (which refreshes the summary).

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "BenchStatement.h"
#include "bank/ui/BankImportPlan.h"
#include "bank/ui/BankImportWindowController.h"
#include "model/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kInvoices = 10000;
constexpr int kDocs = 10000;
constexpr int kRuns = 7;

// The statement's payers and purposes name the stored counterparties and invoices.
BenchStatementParties partiesOf(const AppData& data) {
    // The lambdas hold `data` by reference, so the result must not outlive it or be used after the
    // data is replaced.
    return {data.organizations.first().bankAccount,
            int(data.invoices.size()),
            [&data](int invoice) { return data.invoices.at(invoice).number; },
            [&data](int invoice) { return data.invoices.at(invoice).date.toLocalTime().date(); },
            int(data.counterparties.size()),
            [&data](int payer) {
                // Payers past the stored ones get an INN starting with 59, while those from
                // benchDatabase start with 77, so none matches by accident: payer 500 becomes
                // 5900000500.
                return payer < data.counterparties.size() ? data.counterparties.at(payer).inn
                                                          : QString::number(5900000000LL + payer);
            }};
}

} // namespace

int main(int argc, char** argv) {
    // Has to precede QApplication, which loads its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZARNIK_DEFAULTS_DOMAIN", "zarnik-bank-window-bench");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    // Declared after the folder and so destroyed before it, while the directory still exists.
    SharedStore shared(std::make_unique<Store>(folder.path(), Store::Password::Unread));
    Store::shared()->replaceData(benchDatabase(kInvoices));

    const QString path = folder.filePath(QStringLiteral("выписка.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    // Generated from the stored data, so it must come after replaceData. The file is closed
    // afterwards to put all of its bytes on disk before anything reads it.
    file.write(benchStatement(kDocs, partiesOf(Store::shared()->data())).toUtf8());
    file.close();

    // An untimed plan that supplies the counts in the heading.
    const BankImportPlan plan = planStatements(Store::shared()->data(), {path});
    std::printf(
        "%d invoices, %d documents (%lld incoming, %lld outgoing, %lld discrepancies); median of %d\n",
        kInvoices, kDocs, static_cast<long long>(plan.payRows.size()),
        static_cast<long long>(plan.expRows.size()), static_cast<long long>(plan.issues.size()), kRuns);
    std::printf("  read and plan                        %8.1f ms\n",
                medianMs(kRuns, [&](int) { planStatements(Store::shared()->data(), {path}); }));
    // Each run creates and destroys its own window, so the figure includes the destruction too.
    // repaint draws at once instead of queueing a paint.
    std::printf("  open until the table is shown        %8.1f ms\n", medianMs(kRuns, [&](int) {
                    BankImportWindowController window({path});
                    window.show();
                    window.repaint();
                }));
    BankImportWindowController window({path});
    window.show();
    // Handles what opening the window has queued, so that it does not land in the first timed
    // selection.
    QCoreApplication::processEvents();
    std::printf("  one change of selection              %8.1f ms\n", medianMs(kRuns, [&](int run) {
                    // Every run picks another row than the one before, so the selection really
                    // changes.
                    window.table()->selectRow(run % 20);
                    window.repaint();
                }));
    return 0;
}
