#pragma once

// Databases told apart by their invoices' numbers, for tests of which data a store read or wrote.

#include "model/AppData.h"

#include <QStringList>

// Invoices of these numbers, in this order, and nothing else; the one-shot fix-ups already done.
inline AppData dataWith(const QStringList& numbers) {
    AppData data;
    data.paymentsMigrationDone = data.vatMigrationDone = data.partialPaidMigrationDone = true;
    for (const QString& number : numbers) {
        Invoice invoice;
        invoice.number = number;
        data.invoices.append(invoice);
    }
    return data;
}

// The invoices' numbers, in stored order.
inline QStringList numbersOf(const AppData& data) {
    QStringList numbers;
    for (const Invoice& invoice : data.invoices) {
        numbers.append(invoice.number);
    }
    return numbers;
}
