/*
 * Plain value record of a company's requisites, copied and compared as a whole; a new one starts
 * with its own id and no VAT.
 */
#pragma once

#include "model/Enums.h"
#include "model/RecordId.h"

#include <QString>
#include <QUuid>

#include <optional>

// One of the seller's own companies.
struct Organization {
    QUuid id = newRecordId();
    QString name;
    QString directorPost = QStringLiteral("Генеральный директор");
    QString directorName;
    QString inn;
    QString kpp;
    QString ogrn;
    QString okpo;
    QString legalAddress;
    QString actualAddress;
    QString phone;
    QString email;
    QString bankName;
    QString bankAccount;
    QString bik;
    QString corrAccount;
    std::optional<QString> logoFileName;
    VatRate defaultVatRate = VatRate::None;

    // The id counts too: two companies with identical details but different ids are unequal.
    bool operator==(const Organization&) const = default;
};
