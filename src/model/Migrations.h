#pragma once

// One-shot fix-ups that bring data files of earlier versions up to date. Each works on the value
// it is given and returns the standard-error line it reports (empty when there is nothing to say);
// the store applies them and saves.

#include "model/AppData.h"

#include <QString>

namespace Migrations {

// A former default footer becomes the current one; true when it changed.
bool replaceFormerFooter(AppSettings& settings);
// Invoices with only a legacy payment-order number get one payment of their total.
QString migratePaymentRecords(AppData& data);
// When every organisation defaults to "Без НДС", invoices lose their VAT rate.
QString migrateVatToNone(AppData& data);
// Paid invoices whose payments fall short of the total become partly paid.
QString migratePartiallyPaid(AppData& data);

} // namespace Migrations
