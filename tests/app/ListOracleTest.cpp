// Every screen that follows the store's changes row by row, proved against the same screen built
// from scratch: a seeded run of random changes of every kind, with the screen's own order, filters
// and search changed in between, and after every step the followed screen and a fresh one over the
// same store compared in all they show. A difference prints the seed and the shortest run of steps
// that still shows it. ZARNIK_ORACLE_STEPS and ZARNIK_ORACLE_SEEDS make longer runs.

#include "TestSupport.h"
#include "app/invoices/InvoicesViewController.h"
#include "app/waybills/WaybillsViewController.h"
#include "bank/ui/BalancesViewController.h"
#include "bank/ui/BankDaysViewController.h"
#include "bank/ui/PaymentsChartView.h"
#include "bank/ui/PaymentsChartViewController.h"
#include "kit/IdleNavigation.h"
#include "model/Store.h"
#include "references/ui/CounterpartiesViewController.h"
#include "references/ui/ExpensesViewController.h"
#include "references/ui/ItemsViewController.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>

#include <functional>
#include <memory>

namespace {

// The first and third names differ only in letter case, and startingData() takes the first four,
// so two starting counterparties are told apart by case alone. The short list also makes equal
// names common once counterparties are added or renamed.
const QStringList kNames{"ООО Ромашка", "ИП Сидоров", "ооо ромашка", "АО Альфа", "ООО Яблоко", "Бета"};
// The empty comment stands twice, so it is drawn two times in six; the single blank is not empty
// but looks so. «Ромашка» also occurs among the names, so one search text can match a comment or a
// counterparty.
const QStringList kComments{"", "", "срочно", "Ромашка", "второй", " "};
const QStringList kLineNames{"Пакет", "Коробка", "Лента"};
const QStringList kSearches{"", "", "ром", "1", "а", "срочно", "пакет", "ИП", "2", "лента"};
const QStringList kCategories{"Прочее", "Аренда", "Связь", "Свой вывод"};

// An unset variable, text that is no number, zero and negative values give the fallback, so a
// mistyped setting leaves the run at its usual length instead of running no steps.
int envNumber(const char* name, int fallback) {
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The list must not be empty, as at() has no element to give then. The result refers into the
// list, so the list has to outlive its use.
template <typename T> const T& pickFrom(QRandomGenerator& random, const QList<T>& list) {
    return list.at(random.bounded(int(list.size())));
}

// Dates hang on the current day: a seed gives the same offsets tomorrow, but dates one day later.
// The offset runs from -40 to 9, the upper bound being left out.
QDateTime someDay(QRandomGenerator& random) {
    // Around today, so that some invoices are overdue and others not; a few share a moment.
    const QDate day = QDate::currentDate().addDays(random.bounded(-40, 10));
    // The hour is 0, 8 or 16 in local time and is converted to UTC only then, so the stored UTC
    // date can differ from the local one.
    return QDateTime(day, QTime(random.bounded(3) * 8, 0)).toUTC();
}

// With n counterparties there are n + 2 equal chances: one of them, none at all, or an id that no
// counterparty has. With four, 0 to 3 pick a stored one, 4 gives no id and 5 a new id, which does
// not come from the seeded generator.
std::optional<QUuid> someCounterparty(QRandomGenerator& random, const AppData& data) {
    const int choice = random.bounded(int(data.counterparties.size()) + 2);
    if (choice < data.counterparties.size()) {
        return data.counterparties[choice].id;
    }
    return choice == data.counterparties.size() ? std::nullopt : std::optional<QUuid>(QUuid::createUuid());
}

// As with counterparties but without the unknown id: with two organizations, 0 and 1 pick one and
// 2 leaves the invoice without any.
std::optional<QUuid> someOrganization(QRandomGenerator& random, const AppData& data) {
    const int choice = random.bounded(int(data.organizations.size()) + 1);
    return choice < data.organizations.size() ? std::optional<QUuid>(data.organizations[choice].id)
                                              : std::nullopt;
}

// Gives one or two lines, as the upper bound of bounded() is left out. The figures are small and
// in steps of 50, so different invoices often come to equal sums and the order among equals is put
// to the test.
QList<InvoiceLine> someLines(QRandomGenerator& random) {
    QList<InvoiceLine> lines;
    const int count = random.bounded(1, 3);
    for (int i = 0; i < count; ++i) {
        lines.append(makeInvoiceLine(pickFrom(random, kLineNames), QStringLiteral("шт"), random.bounded(1, 4),
                                     random.bounded(1, 4) * 50));
    }
    return lines;
}

// Two times in three there is no list at all; otherwise it holds one payment of 50, 100 or 150.
// These are the same steps of 50 as in the lines, so a payment can fall short of an invoice, meet
// it or exceed it.
std::optional<QList<Payment>> somePayments(QRandomGenerator& random) {
    if (random.bounded(3) != 0) {
        return std::nullopt;
    }
    Payment payment;
    payment.amount = random.bounded(1, 4) * 50;
    payment.date = someDay(random);
    payment.orderNumber = QString::number(random.bounded(1, 9));
    return QList<Payment>{payment};
}

// Half of the invoices get no waybill, and half of the waybills keep the date they are constructed
// with, so about a quarter of the invoices have a waybill whose date was not set here. Numbers run
// from 1 to 19 and repeat.
std::optional<Torg12Data> someWaybill(QRandomGenerator& random) {
    if (random.bounded(2) == 0) {
        return std::nullopt;
    }
    Torg12Data waybill;
    waybill.number = QString::number(random.bounded(1, 20));
    if (random.bounded(2) == 0) {
        waybill.date = someDay(random);
    }
    return waybill;
}

// References are drawn from `data` as it stands, so counterparties and organizations must be in it
// already. The status is cast from 0 to 3; an enumerator with a higher value would not be drawn
// until the bound is raised. Adding or reordering draws here changes what a known seed produces.
Invoice someInvoice(QRandomGenerator& random, const AppData& data) {
    Invoice invoice;
    invoice.number = QString::number(random.bounded(1, 30));
    invoice.date = someDay(random);
    invoice.status = InvoiceStatus(random.bounded(4));
    invoice.counterpartyId = someCounterparty(random, data);
    invoice.organizationId = someOrganization(random, data);
    invoice.comment = pickFrom(random, kComments);
    invoice.lines = someLines(random);
    invoice.payments = somePayments(random);
    invoice.torg12 = someWaybill(random);
    return invoice;
}

Expense someExpense(QRandomGenerator& random) {
    Expense expense;
    expense.date = someDay(random);
    expense.orderNumber = QString::number(random.bounded(1, 6));
    expense.payeeName = pickFrom(random, kNames);
    expense.amount = random.bounded(1, 5) * 100;
    expense.category = pickFrom(random, kCategories);
    expense.purpose = pickFrom(random, kComments);
    return expense;
}

// The store the runs start from.
AppData startingData(quint32 seed) {
    // The same seed gives the same sequence of draws on each call. The order below matters:
    // organizations and counterparties come first because someInvoice() picks its references from
    // them.
    QRandomGenerator random(seed);
    AppData data;
    for (int i = 0; i < 2; ++i) {
        Organization org;
        org.name = i == 0 ? QStringLiteral("ООО Зарник") : QStringLiteral("ИП Зарников");
        data.organizations.append(org);
    }
    data.defaultOrganizationId = data.organizations[0].id;
    for (int i = 0; i < 4; ++i) {
        Counterparty cp;
        cp.name = kNames[i];
        // Only the fourth counterparty is marked as no client; the others hold no value rather
        // than false, the same two states that changeStore() switches between.
        cp.notClient = i == 3 ? std::optional<bool>(true) : std::nullopt;
        data.counterparties.append(cp);
    }
    for (int i = 0; i < 14; ++i) {
        data.invoices.append(someInvoice(random, data));
    }
    for (int i = 0; i < 3; ++i) {
        Item item;
        item.name = kLineNames[i];
        item.price = 10 * (i + 1);
        data.items.append(item);
    }
    // Expenses and bank days are optional collections and are created here, because changeStore()
    // dereferences both without a check.
    data.expenses.emplace();
    for (int i = 0; i < 6; ++i) {
        data.expenses->append(someExpense(random));
    }
    data.bankDays.emplace();
    for (int i = 0; i < 4; ++i) {
        const QDateTime day(QDate::currentDate().addDays(-i), QTime(0, 0));
        // The fields are the day, the opening balance, income, expense and the closing balance.
        // For i = 2 that is 2000 + 100 - 50 = 2050, so the figures of a day agree with each other.
        data.bankDays->append(BankDay{day.toUTC(), 1000.0 * i, 100.0, 50.0, 1000.0 * i + 50});
    }
    return data;
}

// One change of the store of the kind `random` picks over what it holds; says what it did.
QString changeStore(Store& store, QRandomGenerator& random) {
    // Positions are drawn against this data and used as indices inside the edit, so the store must
    // not change between the draw and the call of change().
    const AppData& now = store.data();
    QString said;
    // Kinds 0 and 1 both add an invoice while only 11 removes one, so the list tends to grow over
    // a run. Kind 21 lands in the default branch; a new case needs this bound raised.
    const int kind = random.bounded(22);
    // Edits capture locals by reference, so they rely on the store running them before change()
    // returns. The scope is Records unless a case names another, as only the taking in of whole
    // collections does.
    const auto change = [&](const QString& what, const std::function<void(AppData&)>& edit,
                            Store::Scope scope = Store::Scope::Records) {
        said = what;
        store.change(edit, scope);
    };
    // Drawn before the kind is looked at, so the cases that edit an invoice share one choice; -1
    // stands for an empty list, which editInvoice() and the removal check before they index.
    const int invoiceAt = now.invoices.isEmpty() ? -1 : random.bounded(int(now.invoices.size()));
    const QString invoiceName =
        invoiceAt < 0 ? QString()
                      : QStringLiteral("invoice %1 (#%2)").arg(now.invoices[invoiceAt].number).arg(invoiceAt);
    // Takes the new value already drawn by its case. Without an invoice the store is left alone,
    // yet the step still counts and the screens are still compared after it.
    const auto editInvoice = [&](const QString& what, const std::function<void(Invoice&)>& edit) {
        if (invoiceAt < 0) {
            said = QStringLiteral("nothing (no invoice to edit)");
            return;
        }
        change(invoiceName + QLatin1Char(' ') + what, [&](AppData& data) { edit(data.invoices[invoiceAt]); });
    };
    switch (kind) {
    case 0:
    case 1: {
        const Invoice invoice = someInvoice(random, now);
        // The bound is size + 1, so the new invoice can go before the first, between two or after
        // the last. The stored place varies on its own, apart from the order a screen sorts by.
        const int at = random.bounded(int(now.invoices.size()) + 1);
        change(QStringLiteral("invoice %1 added at %2").arg(invoice.number).arg(at),
               [&](AppData& data) { data.invoices.insert(at, invoice); });
        break;
    }
    case 2: {
        const QString number = QString::number(random.bounded(1, 30));
        editInvoice(QStringLiteral("numbered ") + number, [&](Invoice& i) { i.number = number; });
        break;
    }
    case 3: {
        const QDateTime date = someDay(random);
        editInvoice(QStringLiteral("dated ") + date.toString(Qt::ISODate),
                    [&](Invoice& i) { i.date = date; });
        break;
    }
    case 4: {
        const auto status = InvoiceStatus(random.bounded(4));
        editInvoice(QStringLiteral("given status ") + toText(status), [&](Invoice& i) { i.status = status; });
        break;
    }
    case 5: {
        const QString comment = pickFrom(random, kComments);
        editInvoice(QStringLiteral("commented «%1»").arg(comment), [&](Invoice& i) { i.comment = comment; });
        break;
    }
    case 6: {
        const QList<InvoiceLine> lines = someLines(random);
        editInvoice(QStringLiteral("given other lines"), [&](Invoice& i) { i.lines = lines; });
        break;
    }
    case 7: {
        const std::optional<Torg12Data> waybill = someWaybill(random);
        editInvoice(waybill ? QStringLiteral("given waybill ") + waybill->number
                            : QStringLiteral("without waybill"),
                    [&](Invoice& i) { i.torg12 = waybill; });
        break;
    }
    case 8: {
        const std::optional<QList<Payment>> payments = somePayments(random);
        editInvoice(payments ? QStringLiteral("paid") : QStringLiteral("unpaid"),
                    [&](Invoice& i) { i.payments = payments; });
        break;
    }
    case 9: {
        // The new reference can also be none or an id without a counterparty, so rows are followed
        // into and out of the state where no name can be found.
        const std::optional<QUuid> cp = someCounterparty(random, now);
        editInvoice(QStringLiteral("moved to another counterparty"),
                    [&](Invoice& i) { i.counterpartyId = cp; });
        break;
    }
    case 10: {
        const std::optional<QUuid> org = someOrganization(random, now);
        editInvoice(QStringLiteral("moved to another organisation"),
                    [&](Invoice& i) { i.organizationId = org; });
        break;
    }
    case 11:
        if (invoiceAt >= 0) {
            change(invoiceName + QStringLiteral(" removed"),
                   [&](AppData& data) { data.invoices.removeAt(invoiceAt); });
        }
        break;
    case 12: {
        if (now.counterparties.isEmpty()) {
            break;
        }
        const int at = random.bounded(int(now.counterparties.size()));
        const QString name = pickFrom(random, kNames);
        change(QStringLiteral("counterparty %1 renamed «%2»").arg(at).arg(name),
               [&](AppData& data) { data.counterparties[at].name = name; });
        break;
    }
    case 13: {
        if (now.counterparties.isEmpty()) {
            break;
        }
        const int at = random.bounded(int(now.counterparties.size()));
        if (random.bounded(2) == 0) {
            // The edit takes out the counterparty alone and leaves the invoices' ids as they are,
            // so invoices can be left pointing at a record that is gone.
            change(QStringLiteral("counterparty %1 removed").arg(at),
                   [&](AppData& data) { data.counterparties.removeAt(at); });
        } else {
            change(QStringLiteral("counterparty %1 marked or unmarked as no client").arg(at),
                   [&](AppData& data) {
                       Counterparty& cp = data.counterparties[at];
                       // Switches between marked and no value, so a repeated step on the same
                       // counterparty puts it back.
                       cp.notClient = cp.isClient() ? std::optional<bool>(true) : std::nullopt;
                   });
        }
        break;
    }
    case 14: {
        Counterparty cp;
        cp.name = pickFrom(random, kNames);
        change(QStringLiteral("counterparty «%1» added").arg(cp.name),
               [&](AppData& data) { data.counterparties.append(cp); });
        break;
    }
    case 15:
        if (random.bounded(2) == 0) {
            Organization org;
            org.name = QStringLiteral("ООО Новая %1").arg(now.organizations.size());
            change(QStringLiteral("organisation added"),
                   [&](AppData& data) { data.organizations.append(org); });
        } else {
            // This can come out as none, which clears the default organization.
            const std::optional<QUuid> org = someOrganization(random, now);
            change(QStringLiteral("another default organisation"),
                   [&](AppData& data) { data.defaultOrganizationId = org; });
        }
        break;
    case 16:
        if (random.bounded(2) == 0) {
            // Settings are changed without an edit to a single record, so a screen that shows them
            // has to follow more than changes of its own rows.
            change(QStringLiteral("the other currency"), [](AppData& data) {
                data.settings.currency =
                    data.settings.currency == Currency::Rub ? Currency::Kzt : Currency::Rub;
            });
        } else {
            const qint64 days = QList<qint64>{0, 5, 30}.at(random.bounded(3));
            change(QStringLiteral("default payment term %1 days").arg(days),
                   [&](AppData& data) { data.settings.defaultPaymentDays = days; });
        }
        break;
    case 17: {
        // Picks today or one of the seven days before it. The starting data holds today and the
        // three days before, so offsets 0 to 3 update a stored day and 4 to 7 append one the first
        // time they come up.
        const QDateTime day(QDate::currentDate().addDays(-random.bounded(8)), QTime(0, 0));
        const double income = random.bounded(1, 9) * 100.0;
        change(QStringLiteral("bank day %1 set").arg(day.date().toString(Qt::ISODate)), [&](AppData& data) {
            QList<BankDay>& days = *data.bankDays;
            for (BankDay& stored : days) {
                if (stored.date == day.toUTC()) {
                    stored.income = income;
                    // The closing balance is worked out anew from the kept opening balance and
                    // expense, so the day stays consistent: 2000 + 700 - 50 gives 2650.
                    stored.end = stored.start + income - stored.expense;
                    return;
                }
            }
            // A new day opens at 500 and spends 100, hence 400 + income at its close. It goes to
            // the end of the list whatever its date, so the stored order need not be the order of
            // days.
            days.append(BankDay{day.toUTC(), 500.0, income, 100.0, 400.0 + income});
        });
        break;
    }
    case 18: {
        const int count = int(now.expenses.value_or(QList<Expense>()).size());
        // One value past the last index means adding. With six expenses, 0 to 5 edit a stored one
        // and 6 adds; with none the only outcome is to add, so the edits below always have a valid
        // index.
        const int at = random.bounded(count + 1);
        if (at == count) {
            const Expense expense = someExpense(random);
            change(QStringLiteral("expense added"), [&](AppData& data) { data.expenses->append(expense); });
            break;
        }
        // A whole expense is drawn but each branch copies only some of its fields, so the date and
        // order number, the category, and the payee and amount change apart from one another.
        const Expense other = someExpense(random);
        switch (random.bounded(4)) {
        case 0:
            change(QStringLiteral("expense %1 removed").arg(at),
                   [&](AppData& data) { data.expenses->removeAt(at); });
            break;
        case 1:
            change(QStringLiteral("expense %1 dated and numbered anew").arg(at), [&](AppData& data) {
                (*data.expenses)[at].date = other.date;
                (*data.expenses)[at].orderNumber = other.orderNumber;
            });
            break;
        case 2:
            change(QStringLiteral("expense %1 of category %2").arg(at).arg(other.category),
                   [&](AppData& data) { (*data.expenses)[at].category = other.category; });
            break;
        default:
            change(QStringLiteral("expense %1 of another payee and amount").arg(at), [&](AppData& data) {
                (*data.expenses)[at].payeeName = other.payeeName;
                (*data.expenses)[at].amount = other.amount;
            });
        }
        break;
    }
    case 19: {
        // The same scheme as for expenses: the value past the last index adds an item, and a
        // stored one is removed one time in three, else renamed and priced. The digit after the
        // name, 0 to 8, makes names such as «Лента3» that sort close together and sometimes
        // coincide.
        const int at = random.bounded(int(now.items.size()) + 1);
        if (at == now.items.size()) {
            Item item;
            item.name = pickFrom(random, kLineNames) + QString::number(random.bounded(9));
            change(QStringLiteral("item added"), [&](AppData& data) { data.items.append(item); });
        } else if (random.bounded(3) == 0) {
            change(QStringLiteral("item %1 removed").arg(at),
                   [&](AppData& data) { data.items.removeAt(at); });
        } else {
            const QString name = pickFrom(random, kLineNames) + QString::number(random.bounded(9));
            const double price = random.bounded(1, 9) * 10.0;
            change(QStringLiteral("item %1 renamed «%2», priced %3").arg(at).arg(name).arg(price),
                   [&](AppData& data) {
                       data.items[at].name = name;
                       data.items[at].price = price;
                   });
        }
        break;
    }
    case 20: {
        // A file's records taken in: every collection touched is replaced.
        const Invoice invoice = someInvoice(random, now);
        change(
            QStringLiteral("invoices and counterparties taken in as whole collections"),
            [&](AppData& data) {
                data.invoices.append(invoice);
                if (!data.counterparties.isEmpty()) {
                    // Moves the first counterparty to the end, so A, B, C, D becomes B, C, D, A:
                    // the stored order changes while the records stay the same.
                    data.counterparties.move(0, int(data.counterparties.size()) - 1);
                }
                data.expenses->append(someExpense(random));
            },
            Store::Scope::WholeCollections);
        break;
    }
    default: {
        // Several invoices at once, in another stored order.
        if (now.invoices.size() < 2) {
            break;
        }
        const int from = random.bounded(int(now.invoices.size()));
        const int to = random.bounded(int(now.invoices.size()));
        change(QStringLiteral("invoice #%1 moved to #%2 in the store, all re-dated a day later")
                   .arg(from)
                   .arg(to),
               [&](AppData& data) {
                   // The two positions may be equal, and then only the dates change. Every invoice
                   // moves on by a day, so their order by date holds while the dates shown change
                   // and some may cross a due date.
                   data.invoices.move(from, to);
                   for (Invoice& i : data.invoices) {
                       i.date = i.date.addDays(1);
                   }
               });
    }
    }
    // A case that left early has said nothing. The step is still told, so the printed list has one
    // entry for each step that ran.
    return said.isEmpty() ? QStringLiteral("nothing") : said;
}

// One screen under test: how it is made, recomputed and read.
struct Screen {
    const char* name;
    // Returns a new widget without an owner; shown() takes it over.
    std::function<QWidget*(Navigation&)> make;
    // Recomputes the screen from the store. It is called on the fresh screen only: calling it on
    // the followed one would wipe out the very differences the test looks for.
    std::function<void(QWidget*)> refresh;
    // Says that header clicks order the table, so tweakView() makes them and copyView() repeats
    // them. It also requires the screen to have a table, which both of them use unchecked.
    bool sortable = false;
    // What the screen shows beside its widgets (the chart's points).
    std::function<QStringList(QWidget*)> extra;
    // Seeded runs in `make test`; fewer for a screen that writes its preferences on each refresh.
    int seeds = 8;
};

// The cast is unchecked, so T has to be the type that the same Screen's `make` creates.
template <typename T> std::function<void(QWidget*)> refreshOf() {
    return [](QWidget* screen) { static_cast<T*>(screen)->refresh(); };
}

// A model may give a foreground as a brush or as a colour. Both are reduced to the colour's name
// such as #ff0000, so the same shade compares equal either way; name() leaves out transparency. No
// colour at all gives an empty text.
QString colorText(const QVariant& value) {
    if (value.canConvert<QBrush>() && value.typeId() == QMetaType::QBrush) {
        return value.value<QBrush>().color().name();
    }
    if (value.typeId() == QMetaType::QColor) {
        return value.value<QColor>().name();
    }
    return value.toString();
}

// Everything a screen shows that its data decides: every cell's text, colour and tip, the sort
// indicator, every pop-up's items and choice, every check box, every label's text and whether it shows.
QStringList snapshot(const Screen& screen, QWidget* widget) {
    // The lines follow the order in which findChildren() meets the widgets. Both screens come from
    // the same `make`, so equal screens give equal lists and they can be compared position by
    // position.
    QStringList shown;
    for (const QTableView* table : widget->findChildren<QTableView*>()) {
        const QAbstractItemModel* model = table->model();
        // Where a screen is not sortable the indicator is written as -1 twice, so a header state
        // that means nothing there cannot count as a difference.
        shown.append(QStringLiteral("table %1: %2 rows, sorted by %3 %4")
                         .arg(table->accessibleName())
                         .arg(model->rowCount())
                         .arg(screen.sortable ? table->horizontalHeader()->sortIndicatorSection() : -1)
                         .arg(screen.sortable ? int(table->horizontalHeader()->sortIndicatorOrder()) : -1));
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(row, column);
                // One cell reads text|colour|tip, so a red 150 without a tip is 150|#ff0000| and a
                // change of colour alone is caught.
                cells.append(index.data(Qt::DisplayRole).toString() + QLatin1Char('|') +
                             colorText(index.data(Qt::ForegroundRole)) + QLatin1Char('|') +
                             index.data(Qt::ToolTipRole).toString());
            }
            shown.append(QStringLiteral("row %1: ").arg(row) + cells.join(QStringLiteral(" ¦ ")));
        }
    }
    for (const QComboBox* popUp : widget->findChildren<QComboBox*>()) {
        QStringList items;
        for (int i = 0; i < popUp->count(); ++i) {
            // The item's data is written beside its text, so two items that read alike but stand
            // for different records still differ.
            items.append(popUp->itemText(i) + QLatin1Char('=') + popUp->itemData(i).toString());
        }
        shown.append(
            QStringLiteral("pop-up %1 at %2: ").arg(popUp->accessibleName()).arg(popUp->currentIndex()) +
            items.join(QStringLiteral(", ")));
    }
    for (const QCheckBox* check : widget->findChildren<QCheckBox*>()) {
        shown.append(QStringLiteral("check %1: %2").arg(check->text()).arg(check->isChecked()));
    }
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        // isVisibleTo() asks whether the label would show if the screen did, so the answer does
        // not hang on the state of the window itself. A hidden label may hold old text without
        // harm.
        if (label->isVisibleTo(widget) && !label->text().isEmpty()) {
            shown.append(QStringLiteral("label: ") + label->text());
        }
    }
    if (screen.extra) {
        shown += screen.extra(widget);
    }
    return shown;
}

// The field is known only by its placeholder beginning with «Поиск». If that wording changes, this
// gives null and tweakView() goes on to another kind of change, so search would drop out of the
// runs without a failure.
QLineEdit* searchFieldOf(QWidget* widget) {
    for (QLineEdit* field : widget->findChildren<QLineEdit*>()) {
        if (field->placeholderText().startsWith(QStringLiteral("Поиск"))) {
            return field;
        }
    }
    return nullptr;
}

// A change of what the screen shows of the same data, as a user makes it; says what it did.
QString tweakView(const Screen& screen, QWidget* widget, QRandomGenerator& random) {
    // A kind the screen cannot do falls through to the next that fits. On a sortable screen 0
    // searches, 1 takes a pop-up, 2 a check box, 3 a header, 4 selects rows. On one that is not
    // sortable but has a search field, 0 to 3 all search, so its pop-ups and check boxes are not
    // reached.
    const int kind = random.bounded(5);
    QTableView* table = widget->findChild<QTableView*>();
    if (kind == 4 && table) {
        // Rows selected: the footer then counts and sums them.
        const int rows = table->model()->rowCount();
        table->clearSelection();
        if (rows == 0) {
            return QStringLiteral("nothing selected");
        }
        const int first = random.bounded(rows);
        // Selects one to four rows, cut off at the end of the table: with 5 rows, first = 3 and a
        // draw of 3, the last is min(4, 6) = 4.
        const int last = std::min(rows - 1, first + random.bounded(4));
        table->selectionModel()->select(
            QItemSelection(table->model()->index(first, 0), table->model()->index(last, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return QStringLiteral("rows %1 to %2 selected").arg(first).arg(last);
    }
    if (kind == 0 || !screen.sortable) {
        if (QLineEdit* field = searchFieldOf(widget)) {
            const QString text = pickFrom(random, kSearches);
            field->setText(text);
            // setText() does not raise textEdited, which Qt keeps for typing, so it is raised by
            // hand to reach a screen that listens for the user's edits.
            Q_EMIT field->textEdited(text);
            return QStringLiteral("search «%1»").arg(text);
        }
    }
    if (kind == 1) {
        const QList<QComboBox*> popUps = widget->findChildren<QComboBox*>();
        if (!popUps.isEmpty()) {
            QComboBox* popUp = pickFrom(random, popUps);
            const int index = random.bounded(popUp->count());
            popUp->setCurrentIndex(index);
            // Likewise setCurrentIndex() does not raise activated. A user's choice raises it even
            // when the same item is chosen again, and so does this.
            Q_EMIT popUp->activated(index);
            return QStringLiteral("pop-up %1 item %2").arg(popUp->accessibleName()).arg(index);
        }
    }
    if (kind == 2) {
        const QList<QCheckBox*> checks = widget->findChildren<QCheckBox*>();
        if (!checks.isEmpty()) {
            QCheckBox* check = pickFrom(random, checks);
            // click() toggles the box and raises clicked, as the mouse would; setChecked() would
            // leave slots on clicked uncalled.
            check->click();
            return QStringLiteral("check %1 clicked").arg(check->text());
        }
    }
    if (screen.sortable) {
        QHeaderView* header = widget->findChild<QTableView*>()->horizontalHeader();
        const int column = random.bounded(header->count());
        // Only the signal is raised, past the header's own mouse handling, so the new order is
        // whatever the connected slots make of it.
        Q_EMIT header->sectionClicked(column);
        return QStringLiteral("header %1 clicked").arg(column);
    }
    return QStringLiteral("nothing to change in the view");
}

// Gives `fresh` the search, pop-up choices, check boxes and order `followed` shows.
void copyView(const Screen& screen, QWidget* followed, QWidget* fresh) {
    // Widgets are paired by their position among the children, which holds because both screens
    // come from the same `make`. The order of work matters too: filters and sorting first, then
    // the refresh, and the selection last, since a refresh may rebuild the rows it refers to.
    const QList<QLineEdit*> fields = followed->findChildren<QLineEdit*>();
    const QList<QLineEdit*> freshFields = fresh->findChildren<QLineEdit*>();
    for (int i = 0; i < fields.size() && i < freshFields.size(); ++i) {
        // No textEdited is raised here; the refresh further down brings the rows in line with the
        // text.
        freshFields[i]->setText(fields[i]->text());
    }
    const QList<QComboBox*> popUps = followed->findChildren<QComboBox*>();
    const QList<QComboBox*> freshPopUps = fresh->findChildren<QComboBox*>();
    for (int i = 0; i < popUps.size() && i < freshPopUps.size(); ++i) {
        // Matched by data, as the same choice may stand at another place in the two lists. If the
        // fresh list lacks it, the index is taken instead and the snapshots show the lists apart.
        const int found = freshPopUps[i]->findData(popUps[i]->currentData());
        freshPopUps[i]->setCurrentIndex(found >= 0 ? found : popUps[i]->currentIndex());
    }
    const QList<QCheckBox*> checks = followed->findChildren<QCheckBox*>();
    const QList<QCheckBox*> freshChecks = fresh->findChildren<QCheckBox*>();
    for (int i = 0; i < checks.size() && i < freshChecks.size(); ++i) {
        // click() toggles, so it is made only where the two boxes differ.
        if (freshChecks[i]->isChecked() != checks[i]->isChecked()) {
            freshChecks[i]->click();
        }
    }
    if (screen.sortable) {
        const QHeaderView* header = followed->findChild<QTableView*>()->horizontalHeader();
        QHeaderView* freshHeader = fresh->findChild<QTableView*>()->horizontalHeader();
        // A first click on a column may keep the order it had: up to three clicks.
        for (int click = 0;
             click < 3 && (freshHeader->sortIndicatorSection() != header->sortIndicatorSection() ||
                           freshHeader->sortIndicatorOrder() != header->sortIndicatorOrder());
             ++click) {
            // Suppose the fresh table is sorted by column 0 and the followed one by column 2
            // descending: if the first click gives 2 ascending and the second 2 descending, the
            // loop stops there. Should three clicks not be enough, the indicators stay apart and
            // the snapshot's table line reports it.
            Q_EMIT freshHeader->sectionClicked(header->sortIndicatorSection());
        }
    }
    screen.refresh(fresh);
    // The same rows selected, when the rows are the same.
    const QTableView* table = followed->findChild<QTableView*>();
    QTableView* freshTable = fresh->findChild<QTableView*>();
    // With unequal row counts the selection is left alone: the snapshots differ by their table
    // lines anyway, and the row numbers might not exist in the fresh table.
    if (table && freshTable && table->model()->rowCount() == freshTable->model()->rowCount()) {
        QItemSelection selection;
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            selection.select(freshTable->model()->index(index.row(), 0),
                             freshTable->model()->index(index.row(), freshTable->model()->columnCount() - 1));
        }
        // ClearAndSelect also drops a selection the fresh screen made by itself, even when the
        // followed one has no rows selected and the selection handed over is empty.
        freshTable->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
}

// A step keeps a seed, not the change itself; what it does is decided when it runs, from the store
// or view of that moment. After earlier steps are dropped the same seed may therefore pick another
// invoice, or find nothing to do.
struct Step {
    bool view = false; // a change of the view, else of the store
    quint32 seed = 0;
};

// prove() draws the steps for each seed and hands them to run(), which replays them and reports
// the first difference. On a failure shrink() calls run() over and over with fewer steps, and a
// last run() collects the words and the difference to print. This works only because run() resets
// the store each time.
class ListOracleTest : public SharedStoreTest {
protected:
    // The caller owns the widget. Both screens get the same size and are really shown, so
    // differences in layout or visibility do not come from the test itself.
    std::unique_ptr<QWidget> shown(const Screen& screen) {
        std::unique_ptr<QWidget> widget(screen.make(navigation));
        widget->resize(1200, 600);
        widget->show();
        return widget;
    }

    // Runs the steps from the starting data; the index of the first step after which the followed
    // screen differs from a fresh one (with the difference in `difference`), or -1.
    int run(const Screen& screen, const AppData& start, const QList<Step>& steps, QStringList* told,
            QString* difference) {
        // The data is put back before the screen is built, so each replay begins from the same
        // store with nothing left over from the run before.
        shared->replaceData(start);
        std::unique_ptr<QWidget> followed = shown(screen);
        // Checks that the followed models announce their row changes as Qt requires. In Fatal mode
        // a breach ends the whole program at once, so prove() does not get to shrink or print the
        // seed. Declared after `followed`, the testers are destroyed before the models they watch.
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (QTableView* table : followed->findChildren<QTableView*>()) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        }
        for (int at = 0; at < steps.size(); ++at) {
            // Each step has a generator of its own, so dropping one step does not shift the draws
            // of those after it; shrink() depends on this.
            QRandomGenerator random(steps[at].seed);
            const QString what =
                steps[at].view ? tweakView(screen, followed.get(), random) : changeStore(*shared, random);
            if (told) {
                told->append(what);
            }
            // Lets work the screen has queued for the event loop run before it is read.
            QCoreApplication::processEvents();
            // Read before the fresh screen exists, so nothing done while building that one can
            // alter what is compared.
            const QStringList followedShows = snapshot(screen, followed.get());
            std::unique_ptr<QWidget> fresh = shown(screen);
            copyView(screen, followed.get(), fresh.get());
            const QStringList freshShows = snapshot(screen, fresh.get());
            if (followedShows != freshShows) {
                if (difference) {
                    *difference = describe(followedShows, freshShows);
                }
                // The index, not a count: the caller keeps at + 1 steps to hold on to the failing
                // one.
                return at;
            }
        }
        return -1;
    }

    // Lines are compared by position and the shorter list is filled up with (nothing). One row too
    // many early in a table therefore makes the lines after it differ as well, so the first pair
    // printed is the one to look at.
    static QString describe(const QStringList& followed, const QStringList& fresh) {
        QString text;
        for (int i = 0; i < std::max(followed.size(), fresh.size()); ++i) {
            const QString a = followed.value(i, QStringLiteral("(nothing)"));
            const QString b = fresh.value(i, QStringLiteral("(nothing)"));
            if (a != b) {
                // Both texts go in through one arg() call, so a percent sign followed by a digit
                // inside a cell is not taken for a place to fill.
                text += QStringLiteral("  followed: %1\n  fresh:    %2\n").arg(a, b);
            }
        }
        return text;
    }

    // The steps up to the failing one, with every run of steps dropped that the failure does not
    // need: halves first, then ever shorter runs down to single steps.
    QList<Step> shrink(const Screen& screen, const AppData& start, QList<Step> steps) {
        // A single step gives chunk 0 and comes back as it is. Each trial replays the run from the
        // start, so the cost grows with both the number of steps and the number of trials.
        for (int chunk = int(steps.size()) / 2; chunk >= 1; chunk /= 2) {
            // Goes from the back and leaves the last step, the failing one, in place. With 9 steps
            // and chunk 4 it tries to drop steps 4 to 7 and then 0 to 3, while step 8 stays. Steps
            // at the front too few for a whole chunk wait for a smaller one.
            for (int from = int(steps.size()) - 1 - chunk; from >= 0; from -= chunk) {
                QList<Step> fewer = steps;
                fewer.remove(from, chunk);
                const int failed = run(screen, start, fewer, nullptr, nullptr);
                if (failed >= 0) {
                    // The shorter run may fail earlier than the old one; whatever follows the new
                    // failure is cut off, so the list again ends with the failing step.
                    steps = fewer.mid(0, failed + 1);
                    // The list may now be much shorter than `from`. Held to the last index, the
                    // next subtraction gives a range that lies inside the list and still spares
                    // the last step.
                    from = std::min(from, int(steps.size()) - 1);
                }
            }
        }
        return steps;
    }

    void prove(const Screen& screen) {
        const int stepCount = envNumber("ZARNIK_ORACLE_STEPS", 200);
        // The variable overrides the screen's own number of seeds, also where that was set low.
        const int seeds = envNumber("ZARNIK_ORACLE_SEEDS", screen.seeds);
        for (quint32 seed = 1; seed <= quint32(seeds); ++seed) {
            QRandomGenerator random(seed);
            const AppData start = startingData(seed);
            QList<Step> steps;
            for (int i = 0; i < stepCount; ++i) {
                // Two steps of the store to one of the view on average. The braces fix the order
                // of the draws: first the kind, then the step's seed.
                steps.append({random.bounded(3) == 0, random.generate()});
            }
            QString difference;
            const int failed = run(screen, start, steps, nullptr, &difference);
            if (failed < 0) {
                continue;
            }
            // Steps after the failure cannot have caused it: with failed = 57 the first 58 go into
            // the shrinking.
            const QList<Step> shortest = shrink(screen, start, steps.mid(0, failed + 1));
            QStringList told;
            QString shortestDifference;
            // Replayed once more because the trials while shrinking were given no place for the
            // words or the difference.
            run(screen, start, shortest, &told, &shortestDifference);
            // The step count printed is that of the first failing run, before shrinking; the steps
            // listed under it are those of the shortened one.
            ADD_FAILURE() << screen.name << ", seed " << seed
                          << ": the followed screen differs from a fresh one after " << failed + 1
                          << " steps; the shortest run that shows it:\n  "
                          << told.join(QStringLiteral("\n  ")).toStdString() << "\n"
                          << shortestDifference.toStdString();
            // The first failing seed ends the test, as shrinking is slow; later seeds are then not
            // tried.
            return;
        }
    }

    // A member of the fixture, so it outlives the screens that a test body makes with a reference
    // to it.
    IdleNavigation navigation;
};

TEST_F(ListOracleTest, Invoices) {
    prove({"invoices",
           [](Navigation& n) { return new InvoicesViewController(n); },
           refreshOf<InvoicesViewController>(),
           true,
           {}});
}

// A change of up to 200 invoices is placed invoice by invoice, a larger one makes the list anew:
// on both sides of that bound the followed list shows what a fresh one shows.
TEST_F(ListOracleTest, ChangesOfAsManyInvoicesAsArePlacedOneByOneAndMore) {
    const Screen screens[] = {
        {"invoices",
         [](Navigation& n) { return new InvoicesViewController(n); },
         refreshOf<InvoicesViewController>(),
         true,
         {}},
        {"waybills",
         [](Navigation& n) { return new WaybillsViewController(n); },
         refreshOf<WaybillsViewController>(),
         true,
         {}},
    };
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        // Fixed seeds, so the two screens meet the same sequence of draws; ZARNIK_ORACLE_SEEDS has
        // no effect here.
        QRandomGenerator random(7);
        AppData start = startingData(7);
        // Topped up from the 14 starting invoices to 260, so the largest change below touches
        // every invoice and the others leave some untouched.
        while (start.invoices.size() < 260) {
            start.invoices.append(someInvoice(random, start));
        }
        shared->replaceData(start);
        // The same followed screen lives through all four changes, so a mistake left by one size
        // would also show at the next.
        const std::unique_ptr<QWidget> followed = shown(screen);
        for (const int touched : {199, 200, 201, 260}) {
            SCOPED_TRACE(touched);
            shared->change([&](AppData& data) {
                for (int i = 0; i < touched; ++i) {
                    Invoice& invoice = data.invoices[i];
                    invoice.date = someDay(random);
                    invoice.comment = pickFrom(random, kComments);
                    invoice.torg12 = someWaybill(random);
                }
            });
            QCoreApplication::processEvents();
            const std::unique_ptr<QWidget> fresh = shown(screen);
            copyView(screen, followed.get(), fresh.get());
            const QStringList followedShows = snapshot(screen, followed.get());
            const QStringList freshShows = snapshot(screen, fresh.get());
            // EXPECT rather than ASSERT, so the remaining sizes and the other screen are still
            // tried; the traces name the screen and the number of invoices touched.
            EXPECT_EQ(followedShows, freshShows) << describe(followedShows, freshShows).toStdString();
        }
    }
}

TEST_F(ListOracleTest, Waybills) {
    prove({"waybills",
           [](Navigation& n) { return new WaybillsViewController(n); },
           refreshOf<WaybillsViewController>(),
           true,
           {}});
}

TEST_F(ListOracleTest, Counterparties) {
    // Three seeds in place of the usual eight.
    prove({"counterparties",
           [](Navigation&) { return new CounterpartiesViewController; },
           refreshOf<CounterpartiesViewController>(),
           false,
           {},
           3});
}

TEST_F(ListOracleTest, Items) {
    // Not sortable, so view steps here click no headers and copyView() has no order to carry over.
    prove({"items",
           [](Navigation&) { return new ItemsViewController; },
           refreshOf<ItemsViewController>(),
           false,
           {}});
}

TEST_F(ListOracleTest, Expenses) {
    prove({"expenses",
           [](Navigation&) { return new ExpensesViewController; },
           refreshOf<ExpensesViewController>(),
           false,
           {}});
}

TEST_F(ListOracleTest, Balances) {
    prove({"balances",
           [](Navigation& n) { return new BalancesViewController(n); },
           refreshOf<BalancesViewController>(),
           false,
           {}});
}

TEST_F(ListOracleTest, MoneyPerDay) {
    prove({"money per day",
           [](Navigation&) { return new BankDaysViewController; },
           refreshOf<BankDaysViewController>(),
           false,
           {}});
}

TEST_F(ListOracleTest, ChartData) {
    // The points are no child widgets that snapshot() could find, so they are read through
    // `extra`. The cast holds because `make` on this same screen creates that type.
    prove({"chart", [](Navigation& n) { return new PaymentsChartViewController(n); },
           refreshOf<PaymentsChartViewController>(), false,
           [](QWidget* widget) {
               // Written in the chart's own order, so points with the right figures in another
               // order also count as a difference.
               QStringList points;
               for (const SalesChart::Point& point :
                    static_cast<PaymentsChartViewController*>(widget)->chart()->points()) {
                   // Without the places on the screen: those follow the chart's size.
                   points.append(QStringLiteral("point %1 %2 %3 %4 %5")
                                     .arg(point.number, point.cpName, point.date.toString(Qt::ISODate))
                                     .arg(point.total)
                                     .arg(point.paid));
               }
               return points;
           }});
}

} // namespace
