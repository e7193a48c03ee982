// The reference-book sections offscreen over a large store: 2 000 counterparties, 5 000 items and
// 20 000 expenses beside 10 000 invoices. Each section shown with a full refresh, refreshed after a
// data change, and one keystroke of its search.
// Usage: reference_bench [runs] [scale], scale in percent of the sizes above (for quick looks).

#include "BenchDatabase.h"
#include "BenchTiming.h"
#include "bank/ExpensePlan.h"
#include "model/Store.h"
#include "references/ui/CounterpartiesViewController.h"
#include "references/ui/ExpensesViewController.h"
#include "references/ui/ItemsViewController.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

// Fills a store with generated reference data and times three list screens over it. main() builds
// the whole data set in a local AppData, hands it to the shared store in one replacement, then
// runs the same template on each screen. Within a screen the steps depend on order: the selection
// is cleared before the search is timed, and pauses between the timings let pending saves finish.
// The screens read and change the same shared store, so it has to be in place before the first of
// them is built.
constexpr int kInvoices = 10000;
constexpr int kCounterparties = 2000;
constexpr int kItems = 5000;
constexpr int kExpenses = 20000;

// count is the total to reach, not the number to add: the loop starts after the counterparties
// already in data and adds nothing if there are enough.
void addCounterparties(AppData& data, int count) {
    for (int i = int(data.counterparties.size()); i < count; ++i) {
        Counterparty cp;
        cp.name = QStringLiteral("ИП Иванов Пётр Сергеевич %1").arg(i);
        cp.inn = QString::number(500100000000LL + i);
        cp.address = QStringLiteral("630099, г. Новосибирск, ул. Ленина, д. %1").arg(i % 120 + 1);
        // The number is padded with zeros to 12 digits, which makes a 20-digit account: i = 42
        // gives 40802810000000000042.
        cp.bankAccount = QStringLiteral("40802810%1").arg(i, 12, 10, QChar(u'0'));
        if (i % 7 == 0) {
            cp.notClient = true;
        }
        data.counterparties.append(cp);
    }
}

// Unlike addCounterparties(), this appends count items to whatever data already holds. The running
// number in the name keeps the names distinct, while the thread size cycles through 4 to 27.
void addItems(AppData& data, int count) {
    for (int i = 0; i < count; ++i) {
        Item item;
        item.name = QStringLiteral("Болт М%1×%2, оцинкованный, DIN 933").arg(i % 24 + 4).arg(i);
        item.price = 10.5 + i % 1000;
        if (i % 10 == 0) {
            // Only a file name is set, and no picture is written, so these items refer to photos
            // that are not on disk.
            item.photo = QStringLiteral("%1.jpg").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        }
        data.items.append(item);
    }
}

// Replaces the expenses in data instead of adding to them. The fields repeat with different
// periods, so equal days, payees and amounts fall in varied combinations: i = 1500 gives day 100,
// order 504, payee 0 and an amount of 2500.
void addExpenses(AppData& data, int count) {
    const QStringList categories = BankStatementImport::expenseCategories();
    const QDateTime first(QDate(2024, 1, 1), QTime(0, 0));
    QList<Expense> expenses;
    for (int i = 0; i < count; ++i) {
        Expense e;
        e.date = first.addSecs(qint64(i % 700) * 86400).toUTC();
        e.orderNumber = QString::number(i % 997 + 1);
        e.payeeName = QStringLiteral("ООО «Ромашка-Логистик %1»").arg(i % 300);
        e.payeeInn = QString::number(7700000000LL + i % 300);
        e.amount = 1000 + i % 50000;
        // The list's size is the divisor, so at least one category is required.
        e.category = categories.at(i % categories.size());
        e.purpose = QStringLiteral("Оплата по счёту № %1 за транспортные услуги, НДС не облагается").arg(i);
        expenses.append(e);
    }
    data.expenses = expenses;
}

// Lets the store's delayed save of the changes run now, outside the next timing.
void settleSave() {
    // qWait() keeps the event loop turning, which a timer-driven save needs; a plain sleep would
    // only postpone it into the next timing.
    QTest::qWait(600);
}

// Screen must be default-constructible and contain a QTableView and a QLineEdit, since the
// pointers found below are used without a check. The first figure comes from showMs(); the later
// ones share the single screen built here.
template <typename Screen> void benchScreen(const char* title, int runs) {
    std::printf("%s\n", title);
    std::printf("  show and full refresh                %8.2f ms\n", showMs<Screen>(runs));
    Screen screen;
    showAtBenchSize(screen);
    QCoreApplication::processEvents();
    std::printf("  refresh after a data change          %8.2f ms\n", medianMs(runs, [&](int) {
                    // The callback edits nothing, so the figure holds no cost of an edit.
                    // repaint() draws at once, which keeps the drawing inside the timing.
                    Store::shared()->change([](AppData&) {});
                    screen.repaint();
                }));
    settleSave();
    // The template keyword is needed because the type of screen depends on the template parameter.
    QTableView* table = screen.template findChild<QTableView*>();
    table->selectAll();
    std::printf("  refresh with every row selected      %8.2f ms\n", medianMs(runs, [&](int) {
                    Store::shared()->change([](AppData&) {});
                    screen.repaint();
                }));
    // The selection would otherwise still be there during the search timing and add its own cost.
    table->clearSelection();
    settleSave();
    auto* search = screen.template findChild<QLineEdit*>();
    std::printf("  one search keystroke                 %8.2f ms\n", medianMs(runs, [&](int run) {
                    // Typing a digit and erasing it again, one keystroke per run.
                    QTest::keyClick(search, run % 2 ? Qt::Key_Backspace : Qt::Key_5);
                    screen.repaint();
                }));
}

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is constructed, so this has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("ZARNIK_DEFAULTS_DOMAIN", "zarnik-reference-bench");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
    const int scale = argc > 2 ? std::atoi(argv[2]) : 100;
    // Integer division rounds down: at a scale of 10 the 20 000 expenses become 2 000.
    const auto scaled = [scale](int size) { return size * scale / 100; };
    QTemporaryDir folder;
    SharedStore shared(std::make_unique<Store>(folder.path(), Store::Password::Unread));
    AppData data = benchDatabase(scaled(kInvoices));
    // Runs after benchDatabase(), because it counts the counterparties made there towards its
    // total.
    addCounterparties(data, scaled(kCounterparties));
    addItems(data, scaled(kItems));
    addExpenses(data, scaled(kExpenses));
    Store::shared()->replaceData(std::move(data));

    std::printf("%d invoices, %d counterparties, %d items, %d expenses; median of %d runs\n",
                scaled(kInvoices), scaled(kCounterparties), scaled(kItems), scaled(kExpenses), runs);
    benchScreen<CounterpartiesViewController>("Контрагенты", runs);
    benchScreen<ItemsViewController>("Номенклатура", runs);
    benchScreen<ExpensesViewController>("Расходы", runs);
    // The screens were locals of benchScreen() and are gone by now, so the store can go too, ahead
    // of the application and the temporary folder.
    shared.reset();
    return 0;
}
