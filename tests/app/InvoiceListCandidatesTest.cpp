// The invoice list's candidates kept up to date change by change, against the same taken anew from
// the store after each change.

#include "TestSupport.h"
#include "app/invoices/InvoiceListCandidates.h"

#include <QRandomGenerator>

#include <string>
#include <vector>

namespace {

using Column = InvoiceListModel::Column;

// Few distinct values, so that many invoices compare the same and fall back on their stored order.
const QStringList kNames{"ООО Ромашка", "ооо ромашка", "ИП Сидоров"};
// "Ромашка" is also part of a counterparty name, so the search "ром" can match through the comment
// as well as through the counterparty.
const QStringList kComments{"", "срочно", "Ромашка"};
const QStringList kLineNames{"Пакет", "Лента"};
// Lower-case pieces of the values above, so each hit depends on ignoring case. "1" can hit a
// number and also a counterparty that changeStore renamed with a trailing 1.
const QStringList kSearches{"", "ром", "1", "пакет", "срочно", "ип", "лента\n"};
const QList<Column> kColumns{Column::Wb,  Column::Date,   Column::Number,  Column::Cp,
                             Column::Sum, Column::Status, Column::Comment, Column::Spacer};

// The list must not be empty, because at() needs a valid index. The result refers into the list,
// so the list has to outlive it; the callers pass constants of this namespace.
template <typename T> const T& pickFrom(QRandomGenerator& random, const QList<T>& list) {
    return list.at(random.bounded(int(list.size())));
}

// Builds an invoice from a run of draws whose order is part of the outcome: adding or moving a
// draw changes everything that follows under the same seed.
Invoice someInvoice(QRandomGenerator& random, const AppData& data) {
    Invoice invoice;
    // The upper bound is excluded, so numbers run from 1 to 5 and a dozen invoices must repeat
    // some.
    invoice.number = QString::number(random.bounded(1, 6));
    // Noon local time today or 7, 14 or 21 days ago. Invoices of one day share the exact instant,
    // which makes ties by date common.
    invoice.date = QDateTime(QDate::currentDate().addDays(-7 * random.bounded(4)), QTime(12, 0)).toUTC();
    invoice.status = InvoiceStatus(random.bounded(4));
    // One value more than there are counterparties: with three of them the draw is 0 to 3, and 3
    // leaves the invoice without any.
    const int counterparty = random.bounded(int(data.counterparties.size()) + 1);
    if (counterparty < data.counterparties.size()) {
        invoice.counterpartyId = data.counterparties[counterparty].id;
    }
    invoice.comment = pickFrom(random, kComments);
    invoice.lines = {
        makeInvoiceLine(pickFrom(random, kLineNames), QStringLiteral("шт"), 1, 50.0 * random.bounded(1, 3))};
    if (random.bounded(2) == 0) {
        invoice.torg12 = Torg12Data{};
    }
    return invoice;
}

// The counterparties go in before the invoices, since someInvoice draws from those already in
// data.
AppData startingData(QRandomGenerator& random) {
    AppData data;
    for (const QString& name : kNames) {
        Counterparty counterparty;
        counterparty.name = name;
        data.counterparties.append(counterparty);
    }
    for (int i = 0; i < 12; ++i) {
        data.invoices.append(someInvoice(random, data));
    }
    return data;
}

// One change of the store; the invoices it touched, as the list would place them.
QList<QUuid> changeStore(Store& store, QRandomGenerator& random) {
    const AppData& now = store.data();
    // An empty store has no invoice to pick: -1 forces kind 0 below, so the run goes on by adding
    // one.
    const int at = now.invoices.isEmpty() ? -1 : random.bounded(int(now.invoices.size()));
    const int kind = at < 0 ? 0 : random.bounded(6);
    if (kind == 0) {
        // Made outside the change so that its id is still at hand to return.
        const Invoice added = someInvoice(random, now);
        store.change([&](AppData& data) {
            // The position may equal the size, which appends; inserting elsewhere shifts the
            // stored position of every later invoice, and with it the way ties fall.
            data.invoices.insert(random.bounded(int(data.invoices.size()) + 1), added);
        });
        return {added.id};
    }
    // Copied before any change: after a removal this position holds another invoice or none.
    const QUuid id = now.invoices[at].id;
    if (kind == 1) {
        store.change([&](AppData& data) { data.invoices.removeAt(at); });
        // The id of a removed invoice is still reported, so that the candidates learn to drop its
        // row.
        return {id};
    }
    if (kind == 5) {
        // A renamed counterparty: every invoice of it reads differently.
        const int counterparty = random.bounded(int(now.counterparties.size()));
        // The suffix goes onto a base name and not onto the current one, so names don't grow; two
        // renamed counterparties can end up with the same name.
        const QString name = pickFrom(random, kNames) + QStringLiteral(" 1");
        store.change([&](AppData& data) { data.counterparties[counterparty].name = name; });
        // Stays empty when no invoice has this counterparty, so place() is also tried with nothing
        // touched.
        QList<QUuid> touched;
        for (const Invoice& invoice : store.data().invoices) {
            if (invoice.counterpartyId == store.data().counterparties[counterparty].id) {
                touched.append(invoice.id);
            }
        }
        return touched;
    }
    // Serves as a source of new values only; the edited invoice keeps its own id and position.
    const Invoice other = someInvoice(random, now);
    store.change([&](AppData& data) {
        Invoice& edited = data.invoices[at];
        switch (kind) {
        case 2:
            edited.number = other.number;
            edited.date = other.date;
            break;
        case 3:
            edited.comment = other.comment;
            edited.lines = other.lines;
            break;
        // Just kind 4 gets here, as 0, 1 and 5 have returned above.
        default:
            edited.counterpartyId = other.counterpartyId;
            edited.status = other.status;
            edited.torg12 = other.torg12;
            break;
        }
    });
    return {id};
}

// What the candidates list under each search, one invoice a line.
std::vector<std::string> shown(const InvoiceListCandidates& candidates, const Store& store) {
    std::vector<std::string> lines;
    for (const QString& search : kSearches) {
        // The heading keeps the searches apart: without it, a row moving from the end of one
        // result to the start of the next would leave the text unchanged.
        lines.push_back("search «" + search.toStdString() + "»:");
        for (const InvoiceListRow& row : candidates.rowsMatching(search)) {
            const Invoice* invoice = store.findInvoice(row.id);
            // Numbers and totals repeat, so the stored position is what tells two similar invoices
            // apart. A row whose invoice has left the store reads "(gone)" instead of
            // dereferencing null.
            lines.push_back("  " + (invoice ? invoice->number.toStdString() : std::string("(gone)")) +
                            " at " + std::to_string(store.invoicePosition(row.id)) + ", total " +
                            std::to_string(row.total) +
                            (row.counterpartyId ? ", " + row.counterpartyId->toString().toStdString() : ""));
        }
    }
    return lines;
}

class InvoiceListCandidatesTest : public SharedStoreTest {};

TEST_F(InvoiceListCandidatesTest, FollowedChangeByChangeTheyAreThoseTakenAnew) {
    struct Case {
        const char* filter;
        bool byCounterparty;
        bool overdueOnly;
    };
    const std::vector<Case> cases{
        {"no filter", false, false},
        {"one counterparty's", true, false},
        {"overdue only", false, true},
    };
    for (quint32 seed = 1; seed <= 6; ++seed) {
        // Seeds 1 to 6 modulo 3 give 1, 2, 0, 1, 2, 0, so each filter runs under two seeds.
        const Case& row = cases[seed % cases.size()];
        SCOPED_TRACE(std::string(row.filter) + ", seed " + std::to_string(seed));
        QRandomGenerator random(seed);
        shared->replaceData(startingData(random));
        InvoiceListFilter::Conditions conditions;
        conditions.overdueOnly = row.overdueOnly;
        if (row.byCounterparty) {
            // Holds for the whole run, because changeStore renames counterparties but neither adds
            // nor removes them.
            conditions.counterpartyId = shared->data().counterparties.first().id;
        }
        // Outlives the steps: a store change is placed by whichever order the last sort set.
        InvoiceListCandidates::Order order;
        InvoiceListCandidates followed;
        followed.reset(shared->data(), InvoiceListFilter::Matcher(shared->data(), conditions),
                       InvoiceListOrder::namesOf(shared->data()), order);
        for (int step = 0; step < 120; ++step) {
            // Bound before the change and read after it, so this reference has to show the store's
            // changed state.
            const AppData& data = shared->data();
            QString what;
            if (random.bounded(4) == 0) {
                order = {pickFrom(random, kColumns), random.bounded(2) == 0};
                // Sorting takes no matcher: it reorders the candidates already held and leaves
                // their choice alone.
                followed.sort(&*shared, order);
                what =
                    "sorted by column " + QString::number(order.column) + (order.ascending ? " up" : " down");
            } else {
                const QList<QUuid> touched = changeStore(*shared, random);
                // Matcher and names are built again after the change, so that a renamed
                // counterparty is searched and ordered by its new name.
                followed.place(touched, *shared, InvoiceListFilter::Matcher(data, conditions),
                               InvoiceListOrder::namesOf(data), order);
                what = "changed " + QString::number(touched.size()) + " invoices";
            }
            InvoiceListCandidates fresh;
            fresh.reset(data, InvoiceListFilter::Matcher(data, conditions), InvoiceListOrder::namesOf(data),
                        order);
            // ASSERT stops at the first difference, since followed carries its state forward and
            // later steps would only repeat the error.
            ASSERT_EQ(shown(followed, *shared), shown(fresh, *shared))
                << "after step " << step << ": " << what.toStdString();
            // Each row is the one the list makes of its invoice as stored.
            for (const InvoiceListRow& listed : followed.rowsMatching(QString())) {
                const Invoice* invoice = shared->findInvoice(listed.id);
                ASSERT_NE(invoice, nullptr);
                // shown() reads the number from the store, so a row left stale could pass there;
                // this compares the row itself.
                ASSERT_EQ(listed, InvoiceListModel::makeRow(*invoice, invoice->total()))
                    << "after step " << step;
            }
        }
    }
}

// Checks that ties are settled by the positions the store has at the time of sorting, not by the
// previous order or by positions remembered from reset().
TEST_F(InvoiceListCandidatesTest, TiesStandInStoredOrderAndFollowAStoredMove) {
    AppData data;
    for (const char* number : {"3", "1", "2"}) {
        Invoice invoice;
        invoice.number = QString::fromUtf8(number);
        data.invoices.append(invoice);
    }
    shared->replaceData(data);
    const InvoiceListFilter::Conditions conditions;
    const InvoiceListFilter::Matcher passes(shared->data(), conditions);
    const auto numbers = [&](const InvoiceListCandidates& candidates) {
        QStringList listed;
        for (const InvoiceListRow& row : candidates.rowsMatching(QString())) {
            listed.append(shared->findInvoice(row.id)->number);
        }
        return listed;
    };
    InvoiceListCandidates candidates;
    // No invoice has a counterparty: by counterparty, all compare the same.
    const InvoiceListCandidates::Order byCounterparty{Column::Cp, true};
    candidates.reset(shared->data(), passes, InvoiceListOrder::namesOf(shared->data()), byCounterparty);
    EXPECT_EQ(numbers(candidates), QStringList({"3", "1", "2"}));
    // Puts the rows in an order unlike the stored one, so that going back to the tied column can't
    // succeed by leaving them as they are.
    candidates.sort(&*shared, {Column::Number, false});
    EXPECT_EQ(numbers(candidates), QStringList({"3", "2", "1"}));
    // The first stored goes last.
    shared->change([](AppData& changed) { changed.invoices.move(0, 2); });
    // The store now holds 1, 2, 3. Keeping the last order would give 3, 2, 1, and the positions
    // known at reset() would give 3, 1, 2, so only the current ones fit.
    candidates.sort(&*shared, byCounterparty);
    EXPECT_EQ(numbers(candidates), QStringList({"1", "2", "3"}));
}

} // namespace
