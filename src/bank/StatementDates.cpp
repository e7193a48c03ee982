#include "bank/StatementDates.h"

#include <QTime>

namespace BankStatementImport {

std::optional<QDateTime> parseDate(const QString& text) {
    for (const QString& format : {QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-M-d")}) {
        const QDate day = QDate::fromString(text, format);
        if (day.isValid()) {
            return localDateTime(day);
        }
    }
    return std::nullopt;
}

QDateTime paymentDate(const BankDoc& doc) {
    if (std::optional<QDateTime> received = parseDate(doc.receivedStr)) {
        return *received;
    }
    if (std::optional<QDateTime> written = parseDate(doc.dateStr)) {
        return *written;
    }
    return QDateTime::currentDateTime();
}

QDate localDay(const QDateTime& moment) {
    return moment.toLocalTime().date();
}

QDateTime localDateTime(const QDate& day, int hour) {
    return QDateTime(day, QTime(hour, 0), Qt::LocalTime);
}

QString dateDDMMYYYY(const QDateTime& moment) {
    return localDay(moment).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace BankStatementImport
