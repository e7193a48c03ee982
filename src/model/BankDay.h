#pragma once

#include <QDateTime>

// One day of a bank statement.
struct BankDay {
    QDateTime date = QDateTime::currentDateTimeUtc();
    double start = 0.0;
    double income = 0.0;
    double expense = 0.0;
    double end = 0.0;

    bool operator==(const BankDay&) const = default;
};
