/*
 * Keeps one payment as a plain value: a new one starts with an id from newRecordId(), the current
 * UTC time and a default category, and equality compares every field.
 */
#pragma once

#include "model/RecordId.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// An outgoing payment.
struct Expense {
    QUuid id = newRecordId();
    QDateTime date = QDateTime::currentDateTimeUtc();
    QString orderNumber;
    QString payeeName;
    QString payeeInn;
    double amount = 0.0;
    QString category = QStringLiteral("Прочее");
    QString purpose;
    std::optional<QUuid> counterpartyId;
    QString note;

    bool operator==(const Expense&) const = default;
};
