#pragma once

// Money per day: the bank's daily figures beside the payments the books recorded on the same day,
// and the import of daily balances from statement files.

#include "model/AppData.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace BankDays {

// Every invoice's payments summed per local calendar day, whatever the invoice's status.
QHash<QDate, double> programIncomeByDay(const AppData& data);

struct Row {
    BankDay day;
    // The books' payments of that day.
    double program = 0.0;
    // They differ from the bank's income by half a kopeck or more.
    bool differs = false;

    bool operator==(const Row&) const = default;
};
// The stored days, newest first (equal dates in stored order).
QList<Row> rows(const AppData& data);
// "Данных нет: …" without rows; else the period, its sums, the last closing balance and the books'
// payments of those days (each day once).
QString footer(const QList<Row>& rows);

struct DaysRead {
    // The first balance of each calendar day, in file order.
    QList<BankDay> days;
    // File names of the files that could not be read or decoded.
    QStringList unreadable;
    bool operator==(const DaysRead&) const = default;
};
// The daily balances of the statement files, of any account.
DaysRead readDays(const QStringList& paths);
// The informative text when no day was found.
QString noDaysText(const DaysRead& read);
// The informative text after `kept` were stored into `data`.
QString storedText(const AppData& data, const QList<BankDay>& kept);

} // namespace BankDays
