#pragma once

// Which invoices the invoice list shows, and the choices of its two filter pop-ups.

#include "model/AppData.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace InvoiceListFilter {

struct Period {
    QDate from; // first day, included
    QDate to;   // last day, included
};

// Each condition applies only when set.
struct Conditions {
    bool overdueOnly = false;
    std::optional<QUuid> organizationId; // an invoice without one belongs to the default organisation
    std::optional<QUuid> counterpartyId;
    std::optional<Period> period; // compared by the local day of the invoice's date
    QString search;               // matched lower-cased against number, comment, counterparty, line names
    QDateTime now = QDateTime::currentDateTime();
};

// Whether one invoice passes every condition; holds what the conditions need of `data`, which must
// outlive it.
class Matcher {
public:
    Matcher(const AppData& data, const Conditions& conditions);
    bool operator()(const Invoice& invoice) const;

private:
    const AppData& m_data;
    const Conditions& m_conditions;
    QHash<QUuid, QString> m_lowerNames; // only with a search
};

// What a search is matched against, lower-cased: the number, the comment, the counterparty's name
// and the line names, one to a line: a search matches when it is part of one of them.
QString searchKey(const Invoice& invoice, const QString& name);

// The lower-cased names of the counterparties by id; the first counterparty of an id wins.
QHash<QUuid, QString> lowerNames(const QList<Counterparty>& counterparties);

// The invoices that pass every condition, in stored order.
QList<Invoice> apply(const AppData& data, const Conditions& conditions);

// One item of a filter pop-up; no id for the first ("all") item.
struct Choice {
    QString title;
    std::optional<QUuid> id;
    bool operator==(const Choice&) const = default;
};

// "Все организации", then every organisation in stored order, the default one marked.
QList<Choice> organizationChoices(const AppData& data);
// "Все контрагенты", then the counterparties some invoice refers to, by name (equal names keep
// their stored order).
QList<Choice> counterpartyChoices(const AppData& data);

} // namespace InvoiceListFilter
