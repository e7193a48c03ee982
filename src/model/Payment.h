#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// Money received against one invoice.
struct Payment {
    QUuid id = QUuid::createUuid();
    double amount = 0.0;
    QDateTime date = QDateTime::currentDateTimeUtc();
    QString orderNumber;
    std::optional<QDateTime> orderDate;
    QString note;
    std::optional<QString> purpose;
    std::optional<QString> payerName;

    bool operator==(const Payment&) const = default;
};
