#pragma once

// Removing every VAT rate, for a business that no longer charges VAT.

#include "model/Enums.h"

#include <QList>
#include <QString>

struct AppData;

// An invoice whose rate was removed and the rate it had.
struct StrippedVatRate {
    QString invoiceNumber;
    VatRate oldRate = VatRate::None;

    bool operator==(const StrippedVatRate&) const = default;
};

// Sets every invoice's and organisation's rate to "Без НДС"; returns the invoices changed, in stored
// order (organisations are changed without a record).
QList<StrippedVatRate> stripVatRates(AppData& data);
