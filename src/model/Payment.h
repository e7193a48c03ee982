/*
 * Plain value record of one payment, dated at its creation in UTC unless a date is set.
 */
#pragma once

#include "model/RecordId.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// Money received against one invoice.
struct Payment {
    QUuid id = newRecordId();
    double amount = 0.0;
    QDateTime date = QDateTime::currentDateTimeUtc();
    QString orderNumber;
    std::optional<QDateTime> orderDate;
    QString note;
    std::optional<QString> purpose;
    std::optional<QString> payerName;

    // Equality includes the id, so equal sums alone do not match.
    bool operator==(const Payment&) const = default;
};
