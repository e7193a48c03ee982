#include "model/StoreSnapshot.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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

// Saves hold the snapshot's collections, the second lent while the first still reads them: each
// save's copy equals the data at its lending once what was kept aside is written in, later changes
// are still told record by record, and once the saves let go the snapshot holds every change.
TEST(StoreSnapshotTest, CollectionsLentToSavesStayAsLentWhileLaterChangesAreTold) {
    AppData data = threeInvoices();
    const QUuid first = data.invoices[0].id;
    const QUuid second = data.invoices[1].id;
    const QUuid third = data.invoices[2].id;
    StoreSnapshot snapshot(data);

    AppData firstSave = data;
    const StoreSnapshot::Aside firstAside = snapshot.lendCollections(firstSave);
    const AppData atFirstSave = data;
    data.invoices[1].note = QStringLiteral("во время первой");
    data.counterparties[0].name = QStringLiteral("Другой");
    (*data.expenses)[0].amount = 150;
    StoreChange change = snapshot.update(data);
    EXPECT_EQ(change.invoices.changed, QList<QUuid>{second});
    EXPECT_EQ(change.counterparties.changed, QList<QUuid>{data.counterparties[0].id});
    EXPECT_EQ(change.expenses.changed, QList<QUuid>{data.expenses->at(0).id});

    AppData secondSave = data;
    const StoreSnapshot::Aside secondAside = snapshot.lendCollections(secondSave);
    const AppData atSecondSave = data;
    data.invoices[1].note = QStringLiteral("во время второй");
    data.invoices[2].note = QStringLiteral("тоже");
    change = snapshot.update(data);
    EXPECT_EQ(change.invoices.changed, (QList<QUuid>{second, third}));
    EXPECT_TRUE(snapshot.updateInvoice(0, data.invoices[0]).isEmpty());
    data.invoices[0].note = QStringLiteral("записан обратно");
    EXPECT_EQ(snapshot.updateInvoice(0, data.invoices[0]).changed, QList<QUuid>{first});
    EXPECT_TRUE(snapshot.update(data).isEmpty());

    // A record added while both saves read: the snapshot takes a list of its own.
    data.invoices.append(invoiceNumbered(QStringLiteral("4")));
    data.invoices[1].note = QStringLiteral("с новым");
    change = snapshot.update(data);
    EXPECT_EQ(change.invoices.changed, QList<QUuid>{second});
    EXPECT_EQ(change.invoices.added, QList<QUuid>{data.invoices[3].id});

    firstAside.writeInto(firstSave);
    EXPECT_EQ(firstSave, atFirstSave);
    secondAside.writeInto(secondSave);
    EXPECT_EQ(secondSave, atSecondSave);

    firstSave = AppData();
    secondSave = AppData();
    data.invoices[2].note = QStringLiteral("после");
    change = snapshot.update(data);
    EXPECT_EQ(change.invoices.changed, QList<QUuid>{third});
    EXPECT_TRUE(change.counterparties.isEmpty());
    EXPECT_TRUE(change.expenses.isEmpty());
    EXPECT_TRUE(snapshot.update(data).isEmpty());
    AppData nextSave = data;
    const StoreSnapshot::Aside nextAside = snapshot.lendCollections(nextSave);
    EXPECT_TRUE(nextAside.invoices.isEmpty());
    EXPECT_EQ(nextSave, data);
}

} // namespace
