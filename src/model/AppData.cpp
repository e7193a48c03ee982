#include "model/AppData.h"

#include "model/Money.h"

namespace {

const Organization* findOrganization(const QList<Organization>& list, const std::optional<QUuid>& id) {
    if (!id) {
        return nullptr;
    }
    for (const Organization& org : list) {
        if (org.id == *id) {
            return &org;
        }
    }
    return nullptr;
}

void makeFinite(double& value) {
    value = finiteOr(value);
}

void makeFinite(OverlaySettings& overlay) {
    for (double* value :
         {&overlay.widthMM, &overlay.offsetXMM, &overlay.offsetYMM, &overlay.opacity, &overlay.rotationDeg}) {
        makeFinite(*value);
    }
}

} // namespace

const Organization& AppData::organizationFor(const std::optional<QUuid>& id) const {
    if (const Organization* org = findOrganization(organizations, id)) {
        return *org;
    }
    if (const Organization* org = findOrganization(organizations, defaultOrganizationId)) {
        return *org;
    }
    return organization;
}

void replaceNonFinite(AppData& data) {
    for (Item& item : data.items) {
        makeFinite(item.price);
    }
    for (Invoice& invoice : data.invoices) {
        for (InvoiceLine& line : invoice.lines) {
            makeFinite(line.qty);
            makeFinite(line.price);
        }
        if (invoice.payments) {
            for (Payment& payment : *invoice.payments) {
                makeFinite(payment.amount);
            }
        }
    }
    if (data.expenses) {
        for (Expense& expense : *data.expenses) {
            makeFinite(expense.amount);
        }
    }
    if (data.bankDays) {
        for (BankDay& day : *data.bankDays) {
            for (double* value : {&day.start, &day.income, &day.expense, &day.end}) {
                makeFinite(*value);
            }
        }
    }
    for (OverlaySettings* overlay : {&data.settings.stamp, &data.settings.signature, &data.settings.logo}) {
        makeFinite(*overlay);
    }
}
