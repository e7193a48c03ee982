// The invoice list over 50 000 invoices, offscreen: showing it with a full refresh, one search
// keystroke, and a header click that re-sorts every row; the waybill list of 25 000 waybills; the
// settlements, a year of bank days and the sales chart over the same store. The aims: a keystroke,
// the broadest first key included, within one frame (16 ms), a header click to the re-drawn order
// under 50 ms, the show and a full refresh under 150 ms.

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "app/AppDelegate.h"
#include "app/invoices/InvoiceListModel.h"
#include "app/invoices/InvoicesViewController.h"
#include "app/waybills/WaybillsViewController.h"
#include "bank/ui/BalancesViewController.h"
#include "bank/ui/BankDaysViewController.h"
#include "bank/ui/PaymentsChartView.h"
#include "bank/ui/PaymentsChartViewController.h"
#include "model/Store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kInvoices = 50000;
constexpr int kRuns = 21;

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZARNIK_DEFAULTS_DOMAIN", "zarnik-list-bench");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    SharedStore shared(std::make_unique<Store>(folder.path(), Store::Password::Unread));
    Store::shared()->replaceData(benchDatabase(kInvoices));
    // The shell the screens navigate through; not launched, as nothing here navigates.
    AppDelegate shell;

    std::printf("%d invoices, median of %d runs\n", kInvoices, kRuns);
    std::printf("  show and full refresh                %7.2f ms  (aim < 150)\n",
                showMs<InvoicesViewController>(kRuns, shell));

    InvoicesViewController list(shell);
    showAtBenchSize(list);
    QCoreApplication::processEvents();
    std::printf("  refresh after a data change          %7.2f ms\n",
                medianMs(kRuns, [](int) { Store::shared()->change([](AppData&) {}); }));
    std::printf("  full refresh                         %7.2f ms  (aim < 150)\n", medianMs(kRuns, [&](int) {
                    list.refresh();
                    list.repaint();
                }));
    std::printf("  one search keystroke                 %7.2f ms  (aim < 16)\n",
                medianMs(kRuns, [&](int run) {
                    // Typing a digit and erasing it again, one keystroke per run.
                    QTest::keyClick(list.searchField(), run % 2 ? Qt::Key_Backspace : Qt::Key_5);
                    list.repaint();
                }));
    // «3» keeps most rows (every number and price with a 3): the first key into an empty field, and
    // the key that erases it again, each timed alone.
    list.searchField()->clear();
    list.refresh();
    std::vector<double> firstKey;
    std::vector<double> eraseKey;
    for (int run = 0; run < kRuns; ++run) {
        firstKey.push_back(medianMs(1, [&](int) {
            QTest::keyClick(list.searchField(), Qt::Key_3);
            list.repaint();
        }));
        eraseKey.push_back(medianMs(1, [&](int) {
            QTest::keyClick(list.searchField(), Qt::Key_Backspace);
            list.repaint();
        }));
    }
    QTest::keyClick(list.searchField(), Qt::Key_3);
    const qsizetype kept = list.rows().size();
    QTest::keyClick(list.searchField(), Qt::Key_Backspace);
    std::printf("  first search key «3» (%lld rows kept) %6.2f ms  (aim < 16)\n",
                static_cast<long long>(kept), median(firstKey));
    std::printf("  that key erased again                %7.2f ms  (aim < 16)\n", median(eraseKey));
    list.searchField()->clear();
    list.refresh();
    const struct {
        const char* title;
        int column;
    } columns[] = {{"number", InvoiceListModel::Number},   {"counterparty", InvoiceListModel::Cp},
                   {"sum", InvoiceListModel::Sum},         {"status", InvoiceListModel::Status},
                   {"comment", InvoiceListModel::Comment}, {"date", InvoiceListModel::Date}};
    for (const auto& column : columns) {
        std::printf("  header click, by %-12s        %7.2f ms  (aim < 50)\n", column.title,
                    medianMs(kRuns, [&](int) {
                        list.table()->horizontalHeader()->sectionClicked(column.column);
                        list.repaint();
                    }));
    }
    Store::shared()->change([](AppData& data) {
        for (qsizetype i = 0; i < data.invoices.size(); i += 2) {
            data.invoices[i].torg12 = Torg12Data{};
        }
    });
    std::printf("  %d waybills, show and full refresh %7.2f ms\n", kInvoices / 2,
                showMs<WaybillsViewController>(kRuns, shell));

    BalancesViewController balances(shell);
    showAtBenchSize(balances);
    std::printf("  settlements, refresh                 %7.2f ms\n", medianMs(kRuns, [&](int) {
                    balances.refresh();
                    balances.repaint();
                }));
    Store::shared()->change([](AppData& data) {
        const QDateTime first(QDate(2025, 1, 1), QTime(0, 0));
        data.bankDays.emplace();
        for (int day = 0; day < 365; ++day) {
            data.bankDays->append(
                BankDay{first.addDays(day).toUTC(), 1000.0 * day, 500.0, 250.0, 1000.0 * day + 250});
        }
    });
    BankDaysViewController bankDays;
    showAtBenchSize(bankDays);
    std::printf("  money per day, a year, refresh       %7.2f ms\n", medianMs(kRuns, [&](int) {
                    bankDays.refresh();
                    bankDays.repaint();
                }));
    PaymentsChartViewController chart(shell);
    showAtBenchSize(chart);
    std::printf("  sales chart, data and one repaint    %7.2f ms\n", medianMs(kRuns, [&](int) {
                    chart.refresh();
                    chart.repaint();
                }));
    // As after a hover: the same data and size, drawn again.
    std::printf("  sales chart, repaint of the chart    %7.2f ms\n",
                medianMs(kRuns, [&](int) { chart.chart()->repaint(); }));
    shared.reset();
    return 0;
}
