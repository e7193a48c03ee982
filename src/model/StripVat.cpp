/*
 * Clears the rates in place, noting each invoice's old rate before overwriting it; a second run
 * over the same data returns an empty list.
 */
#include "model/StripVat.h"

#include "model/AppData.h"

QList<StrippedVatRate> stripVatRates(AppData& data) {
    QList<StrippedVatRate> changes;
    for (Invoice& invoice : data.invoices) {
        if (invoice.vatRate != VatRate::None) {
            changes.append(StrippedVatRate{invoice.number, invoice.vatRate});
            invoice.vatRate = VatRate::None;
        }
    }
    for (Organization& org : data.organizations) {
        org.defaultVatRate = VatRate::None;
    }
    return changes;
}
