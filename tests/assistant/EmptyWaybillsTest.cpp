/*
 * Checks that attaching empty waybills works from ids picked earlier, against whatever the
 * invoices have become since. The test picks four ids, then edits, removes and annotates invoices
 * before calling attach. It compares the result with a copy taken just before the call, so an
 * unwanted change to an invoice shows up as a difference.
 */
#include "assistant/EmptyWaybills.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

Invoice invoiceNumbered(const QString& number) {
    Invoice invoice;
    invoice.number = number;
    invoice.status = InvoiceStatus::Sent;
    invoice.lines = {makeInvoiceLine(QStringLiteral("Пакет"), QStringLiteral("шт"), 2, 50)};
    return invoice;
}

} // namespace

// The batch is chosen before the user confirms; it is applied to the invoices as they are then.
TEST(EmptyWaybillsTest, OnlyStillStoredInvoicesWithoutANoteGetOneAndNothingElseChanges) {
    AppData data;
    data.invoices = {invoiceNumbered(QStringLiteral("1")), invoiceNumbered(QStringLiteral("2")),
                     invoiceNumbered(QStringLiteral("3")), invoiceNumbered(QStringLiteral("4"))};
    const QList<QUuid> chosen{data.invoices[2].id, data.invoices[0].id, data.invoices[1].id,
                              data.invoices[3].id};

    // Meanwhile: 1 is edited, 2 is removed, 3 gets a note of its own.
    data.invoices[0].note = QStringLiteral("правка в редакторе");
    data.invoices[0].lines[0].qty = 7;
    // Later invoices move down: the list is now 1, 3, 4, so index 1 below means invoice 3, while
    // chosen still holds the id of the removed invoice 2.
    data.invoices.removeAt(1);
    Torg12Data own;
    own.number = QStringLiteral("Н-5");
    own.basis = QStringLiteral("договор");
    data.invoices[1].torg12 = own;
    const AppData before = data;

    const QDateTime now(QDate(2026, 3, 2), QTime(9, 30), QTimeZone::utc());
    EXPECT_EQ(EmptyWaybills::attach(data, chosen, now),
              (QStringList{QStringLiteral("1"), QStringLiteral("4")}));

    ASSERT_EQ(data.invoices.size(), 3);
    Torg12Data empty;
    empty.date = now;
    for (const qsizetype i : {0, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.invoices[i].torg12, empty);
        // With the new note taken off, the invoice must equal its earlier copy, which proves that
        // the note is the one thing attach changed.
        Invoice withoutNote = data.invoices[i];
        withoutNote.torg12.reset();
        EXPECT_EQ(withoutNote, before.invoices[i]);
    }
    EXPECT_EQ(data.invoices[1], before.invoices[1]);
    EXPECT_EQ(data.invoices[0].note, QStringLiteral("правка в редакторе"));
    EXPECT_EQ(data.invoices[0].lines[0].qty, 7);
}
