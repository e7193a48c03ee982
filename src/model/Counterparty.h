#pragma once

#include "model/RecordId.h"

#include <QString>
#include <QUuid>

#include <optional>

// A customer or supplier.
struct Counterparty {
    QUuid id = newRecordId();
    QString name;
    QString inn;
    QString kpp;
    QString address;
    QString phone;
    QString email;
    std::optional<QString> ogrn;
    std::optional<QString> okpo;
    std::optional<QString> comment;
    std::optional<QString> bankName;
    std::optional<QString> bankAccount;
    std::optional<QString> bik;
    std::optional<QString> corrAccount;
    std::optional<QString> accountComment;
    // True: not a customer (a party taken from a bank statement).
    std::optional<bool> notClient;

    bool isClient() const { return !notClient.value_or(false); }

    // The normalised name used to compare counterparty names ("ООО «Ромашка»." ~ "ооо ромашка").
    static QString key(const QString& name);

    bool operator==(const Counterparty&) const = default;
};
