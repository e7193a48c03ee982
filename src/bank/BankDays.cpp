/*
 * Puts the bank's daily figures beside the payments recorded on invoices, and collects such
 * figures from statement files. rows() joins the stored days with programIncomeByDay(), and
 * footer() condenses those rows into one sentence. On the import side readDays() gathers the days,
 * and noDaysText() or storedText() words the outcome; storing them is left to the caller. Both
 * sides reduce a time stamp to its day with localDay(), so the join and the duplicate checks agree
 * on what one day is.
 */
#include "bank/BankDays.h"

#include "bank/StatementDates.h"
#include "bank/StatementReader.h"
#include "model/DisplayText.h"
#include "model/Money.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace BankDays {

namespace {

QString rub(double amount) {
    return DisplayText::fmtMoney(amount) + QStringLiteral(" ₽");
}

} // namespace

QHash<QDate, double> programIncomeByDay(const AppData& data) {
    QHash<QDate, double> byDay;
    for (const Invoice& invoice : data.invoices) {
        for (const Payment& payment : invoice.paymentList()) {
            byDay[BankStatementImport::localDay(payment.date)] += payment.amount;
        }
    }
    return byDay;
}

QList<Row> rows(const AppData& data) {
    // A copy, so sorting for display leaves the stored order alone; storedText() depends on that
    // order.
    QList<BankDay> days = data.bankDays.value_or(QList<BankDay>{});
    std::stable_sort(days.begin(), days.end(),
                     [](const BankDay& a, const BankDay& b) { return a.date > b.date; });
    const QHash<QDate, double> program = programIncomeByDay(data);
    QList<Row> result;
    for (const BankDay& day : days) {
        // A day without recorded payments gets 0. Two stored entries for the same day both receive
        // that day's full sum, which footer() has to allow for.
        Row row{day, program.value(BankStatementImport::localDay(day.date), 0.0), false};
        // Compared with a tolerance because sums of doubles rarely match exactly: 0.1 + 0.2
        // against 0.3 must not count as a difference.
        row.differs = std::abs(row.program - day.income) >= kHalfKopeck;
        result.append(row);
    }
    return result;
}

// Relies on the order rows() produces; with another order the period and the closing balance would
// come from the wrong days.
QString footer(const QList<Row>& rows) {
    if (rows.isEmpty()) {
        return QStringLiteral(
            "Данных нет: импортируй банковскую выписку — дни с остатками возьмутся из неё.");
    }
    // Newest first, so the latest day is the first row and the earliest the last.
    const BankDay& latest = rows.first().day;
    const BankDay& earliest = rows.last().day;
    double income = 0.0;
    double expense = 0.0;
    double program = 0.0;
    QSet<QDate> counted;
    for (const Row& row : rows) {
        income += row.day.income;
        expense += row.day.expense;
        // The bank's sums are added for every row, the program's once per day. If two rows share a
        // day with 500 of recorded payments, both carry 500, and adding both would report 1000.
        if (!counted.contains(BankStatementImport::localDay(row.day.date))) {
            counted.insert(BankStatementImport::localDay(row.day.date));
            program += row.program;
        }
    }
    const QString last = DisplayText::dateText(latest.date);
    return QStringLiteral("Период ") + DisplayText::dateText(earliest.date) + QStringLiteral(" — ") + last +
           QStringLiteral(": дней ") + QString::number(rows.size()) + QStringLiteral(", поступило ") +
           rub(income) + QStringLiteral(", списано ") + rub(expense) + QStringLiteral(". Остаток на ") +
           last + QStringLiteral(": ") + rub(latest.end) + QStringLiteral(". Оплат по счетам за эти дни: ") +
           rub(program) + QStringLiteral(".");
}

DaysRead readDays(const QStringList& paths) {
    DaysRead read;
    QSet<QDate> taken;
    for (const QString& path : paths) {
        const auto statement = BankStatementImport::loadFile(path);
        if (!statement) {
            read.unreadable.append(QFileInfo(path).fileName());
            // A file that fails is noted by name and skipped, so the remaining files still deliver
            // their days.
            continue;
        }
        for (const BankDay& day : statement.value().days) {
            const QDate key = BankStatementImport::localDay(day.date);
            // The set spans all files, so where statements overlap, the file listed first decides
            // the day's figures.
            if (!taken.contains(key)) {
                taken.insert(key);
                read.days.append(day);
            }
        }
    }
    return read;
}

QString noDaysText(const DaysRead& read) {
    const QString text = QStringLiteral("В выбранных файлах нет секций с остатками");
    if (read.unreadable.isEmpty()) {
        return text + QStringLiteral(".");
    }
    return text + QStringLiteral(" (не читались: ") + read.unreadable.join(QStringLiteral(", ")) +
           QStringLiteral(").");
}

// Mixes two scopes: the count, period and closing balance describe everything stored, the income
// only the days in `kept`. The first and last stored entries are taken as the ends of the period,
// so the stored list must run from oldest to newest.
QString storedText(const AppData& data, const QList<BankDay>& kept) {
    const QList<BankDay> stored = data.bankDays.value_or(QList<BankDay>{});
    if (stored.isEmpty()) {
        return QString();
    }
    double income = 0.0;
    for (const BankDay& day : kept) {
        income += day.income;
    }
    return QStringLiteral("Дней в базе: ") + QString::number(stored.size()) + QStringLiteral(" (") +
           DisplayText::dateText(stored.first().date) + QStringLiteral(" — ") +
           DisplayText::dateText(stored.last().date) + QStringLiteral("). За этот период поступило ") +
           rub(income) + QStringLiteral(". Остаток на последнюю дату: ") + rub(stored.last().end) +
           QStringLiteral(".");
}

} // namespace BankDays
