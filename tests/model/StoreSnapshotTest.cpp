#include "model/StoreSnapshot.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using TestData::invoiceNumbered;

AppData threeInvoices() {
    AppData data;
    data.invoices = {invoiceNumbered(QStringLiteral("1")), invoiceNumbered(QStringLiteral("2")),
                     invoiceNumbered(QStringLiteral("3"))};
    Counterparty buyer;
    buyer.name = QStringLiteral("Покупатель");
    data.counterparties = {buyer};
    Expense rent;
    rent.amount = 100;
    data.expenses = QList<Expense>{rent};
    return data;
}

// A save's copy of the data: the lent lists with what was kept aside for it written in.
struct Save {
    AppData copy;
    StoreSnapshot::Aside aside;
    AppData atItsLending;

    Save(StoreSnapshot& snapshot, const AppData& data)
        : copy(data)
        , aside(snapshot.lendCollections(copy))
        , atItsLending(data) {}
    AppData written() const {
        AppData whole = copy;
        aside.writeInto(whole);
        return whole;
    }
};

// What the snapshot holds, told by a save lent now: its copy equals `data`.
AppData heldBy(StoreSnapshot& snapshot, const AppData& data) {
    return Save(snapshot, data).written();
}

// One step of a change: it writes `data`, and the snapshot is told, by a comparison of everything or
// (when `onlyInvoice` is set) of that one invoice.
struct Step {
    std::function<void(AppData&)> write;
    std::optional<qsizetype> onlyInvoice = std::nullopt;
};

// Every row of saves holding the snapshot's lists × every row of changes: what the snapshot reports is
// what a fresh snapshot of the data before reports, each save's copy stays the data at its lending, and
// the snapshot holds the data after each step, while the saves hold their lists and after they let go.
// While a save holds them, records written keep the lent lists (nothing is copied on the window's
// thread); only records added, removed or moved make the snapshot a list of its own.
TEST(StoreSnapshotTest, WhatEachCopyHoldsWhileSavesReadTheLentLists) {
    enum class Holds { Nothing, OneSave, TwoSaves, ASaveThatLetGo };
    const struct {
        const char* what;
        Holds holds;
    } holdings[] = {
        {"no save", Holds::Nothing},
        {"one save", Holds::OneSave},
        {"two saves, the second lent after a change", Holds::TwoSaves},
        {"a save that has let go", Holds::ASaveThatLetGo},
    };
    const struct {
        const char* what;
        bool invoicesStayLent;
        QList<Step> steps;
    } changes[] = {
        {"writes records of three collections", true, {{[](AppData& data) {
             data.invoices[1].note = QStringLiteral("во время");
             data.counterparties[0].name = QStringLiteral("Другой");
             (*data.expenses)[0].amount = 150;
         }}}},
        {"writes one invoice, told of it alone",
         true,
         {{[](AppData& data) { data.invoices[0].note = QStringLiteral("записан обратно"); }, 0}}},
        {"writes the same invoice twice",
         true,
         {{[](AppData& data) { data.invoices[2].note = QStringLiteral("раз"); }},
          {[](AppData& data) { data.invoices[2].note = QStringLiteral("два"); }, 2}}},
        {"adds an invoice, then writes another",
         false,
         {{[](AppData& data) { data.invoices.append(invoiceNumbered(QStringLiteral("4"))); }},
          {[](AppData& data) { data.invoices[1].note = QStringLiteral("с новым"); }}}},
        {"removes the first invoice, then writes the last",
         false,
         {{[](AppData& data) { data.invoices.removeFirst(); }},
          {[](AppData& data) { data.invoices.last().note = QStringLiteral("после"); }}}},
        {"moves invoices", false, {{[](AppData& data) { data.invoices.swapItemsAt(0, 2); }}}},
        {"writes nothing", true, {{[](AppData&) {}}}},
    };
    for (const auto& holding : holdings) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(holding.what) + ", " + change.what);
            AppData data = threeInvoices();
            StoreSnapshot snapshot(data);
            std::optional<Save> first;
            std::optional<Save> second;
            if (holding.holds != Holds::Nothing) {
                first.emplace(snapshot, data);
                data.invoices[1].note = QStringLiteral("до изменения");
                data.counterparties[0].inn = QStringLiteral("7701234567");
                snapshot.update(data);
            }
            if (holding.holds == Holds::TwoSaves) {
                second.emplace(snapshot, data);
            }
            if (holding.holds == Holds::ASaveThatLetGo) {
                first.reset();
            }
            for (const Step& step : change.steps) {
                const AppData before = data;
                step.write(data);
                StoreSnapshot fresh(before);
                const StoreChange expected = fresh.update(data);
                if (step.onlyInvoice) {
                    const qsizetype at = *step.onlyInvoice;
                    EXPECT_EQ(snapshot.updateInvoice(at, data.invoices[at]), expected.invoices);
                } else {
                    EXPECT_EQ(snapshot.update(data), expected);
                }
                EXPECT_EQ(heldBy(snapshot, data), data);
            }
            const std::optional<Save>& newest = second ? second : first;
            if (newest) {
                const Save probe(snapshot, data);
                EXPECT_EQ(probe.copy.invoices.isSharedWith(newest->copy.invoices), change.invoicesStayLent);
                EXPECT_TRUE(probe.copy.counterparties.isSharedWith(newest->copy.counterparties));
            }
            for (const std::optional<Save>& save : {std::cref(first), std::cref(second)}) {
                if (save) {
                    EXPECT_EQ(save->written(), save->atItsLending);
                }
            }
            first.reset();
            second.reset();
            // Once every save has let go, the snapshot lends its lists with nothing aside.
            AppData next = data;
            const StoreSnapshot::Aside nextAside = snapshot.lendCollections(next);
            EXPECT_TRUE(nextAside.invoices.isEmpty() && nextAside.counterparties.isEmpty() &&
                        nextAside.expenses.isEmpty());
            EXPECT_EQ(next, data);
        }
    }
}

} // namespace
