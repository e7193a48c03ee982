/*
 * Decides which invoices stay in a list and builds the choices for narrowing it by organisation
 * and counterparty. apply() makes one Matcher and runs it over the stored invoices; the Matcher
 * tests its conditions in turn and stops at the first that fails. Counterparty names are
 * lower-cased once, when the Matcher is built, so a search does not repeat that for each invoice.
 */
#include "app/invoices/InvoiceListFilter.h"

#include "app/invoices/InvoiceListOrder.h"
#include "app/invoices/InvoiceSearchTexts.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace InvoiceListFilter {
namespace {

// `search` must come lower-cased, as contains() is case-sensitive here. An absent or unknown
// counterparty adds an empty name.
bool matchesSearch(const Invoice& invoice, const QString& search, const QHash<QUuid, QString>& names) {
    // The names are lower-cased already; lower-casing them again changes nothing.
    return searchKey(invoice, invoice.counterpartyId ? names.value(*invoice.counterpartyId) : QString())
        .contains(search);
}

} // namespace

QHash<QUuid, QString> lowerNames(const QList<Counterparty>& counterparties) {
    QHash<QUuid, QString> names;
    names.reserve(counterparties.size());
    for (const Counterparty& cp : counterparties) {
        // QHash::insert() replaces an existing value, so this check is what lets the first name
        // stand.
        if (!names.contains(cp.id)) {
            names.insert(cp.id, cp.name.toLower());
        }
    }
    return names;
}

QString searchKey(const Invoice& invoice, const QString& name) {
    InvoiceSearchTexts texts;
    return texts.joined(texts.add(invoice, name));
}

// Both arguments are kept by reference, so neither may be a temporary when the Matcher is stored.
// Without a search the name table stays empty.
Matcher::Matcher(const AppData& data, const Conditions& conditions)
    : m_data(data)
    , m_conditions(conditions)
    , m_lowerNames(conditions.search.isEmpty() ? QHash<QUuid, QString>() : lowerNames(data.counterparties)) {}

bool Matcher::operator()(const Invoice& invoice) const {
    const Conditions& conditions = m_conditions;
    if (conditions.overdueOnly && !invoice.overdueDays(conditions.now, m_data.settings.defaultPaymentDays)) {
        return false;
    }
    // When neither the invoice nor the data names an organisation, the null id is compared, which
    // no ordinary id equals.
    if (conditions.organizationId && invoice.organizationId.value_or(m_data.defaultOrganizationId.value_or(
                                         QUuid())) != *conditions.organizationId) {
        return false;
    }
    if (conditions.counterpartyId && invoice.counterpartyId != conditions.counterpartyId) {
        return false;
    }
    if (conditions.period) {
        // The day depends on the local zone: 22:30 UTC on 31 March is 1 April at UTC+3 and falls
        // into an April period.
        const QDate day = invoice.date.toLocalTime().date();
        if (day < conditions.period->from || day > conditions.period->to) {
            return false;
        }
    }
    // The search comes last because it builds a joined text for the invoice.
    return conditions.search.isEmpty() || matchesSearch(invoice, conditions.search, m_lowerNames);
}

QList<Invoice> apply(const AppData& data, const Conditions& conditions) {
    const Matcher passes(data, conditions);
    QList<Invoice> kept;
    kept.reserve(data.invoices.size());
    for (const Invoice& invoice : data.invoices) {
        if (passes(invoice)) {
            kept.append(invoice);
        }
    }
    return kept;
}

QList<Choice> organizationChoices(const AppData& data) {
    QList<Choice> choices{{QStringLiteral("Все организации"), std::nullopt}};
    for (const Organization& org : data.organizations) {
        QString title = org.name.isEmpty() ? QStringLiteral("(без названия)") : org.name;
        if (data.defaultOrganizationId == org.id) {
            title += QStringLiteral(" — по умолчанию");
        }
        choices.append({title, org.id});
    }
    return choices;
}

QList<Choice> counterpartyChoices(const AppData& data) {
    QSet<QUuid> referred;
    for (const Invoice& invoice : data.invoices) {
        if (invoice.counterpartyId) {
            referred.insert(*invoice.counterpartyId);
        }
    }
    // Pointers into data.counterparties spare copying; that list is not changed while they are in
    // use.
    QList<const Counterparty*> listed;
    for (const Counterparty& cp : data.counterparties) {
        if (referred.contains(cp.id)) {
            listed.append(&cp);
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Counterparty* a, const Counterparty* b) {
        return InvoiceListOrder::compareTexts(a->name, b->name) < 0;
    });
    QList<Choice> choices{{QStringLiteral("Все контрагенты"), std::nullopt}};
    for (const Counterparty* cp : listed) {
        choices.append({cp->name, cp->id});
    }
    return choices;
}

} // namespace InvoiceListFilter
