#pragma once

// A generated 1C client-bank statement: four in five documents are incoming payments whose purposes
// name an invoice by number and date, by date only, or none; the rest are payments to suppliers.

#include <QDate>
#include <QString>

#include <functional>

struct BenchStatementParties {
    QString ourAccount;
    // The purposes name invoices 0 … invoices − 1.
    int invoices = 0;
    std::function<QString(int invoice)> invoiceNumber;
    std::function<QDate(int invoice)> invoiceDay;
    // Payers 0 … payers + 299 pay; the INN of each (those from `payers` on should be unknown).
    int payers = 0;
    std::function<QString(int payer)> payerInn;
};

QString benchStatement(int docs, const BenchStatementParties& parties);
