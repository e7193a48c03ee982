#pragma once

// Ties the free text of the assistant to the store's records. Names are compared in one normal
// form: lower case, without diacritics and width forms, words of letters and digits separated by
// single spaces. Only customers (counterparties that are clients) are ever matched.

#include "model/Counterparty.h"
#include "model/Item.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace AIMatch {

// The normal form of a text; may be empty.
QString norm(const QString& text);
// The distinct words of the normal form.
QSet<QString> tokens(const QString& text);
// A word's length in user-perceived characters.
qsizetype wordLength(const QString& word);

// The customer a whole request names somewhere in its words, by prefix-matching the significant
// words (4 characters or longer, no legal-form words) of each customer's name.
std::optional<Counterparty> detectCounterparty(const QList<Counterparty>& counterparties,
                                               const QString& request);
// The catalogue item for one line name: exact, then containment, then word overlap.
std::optional<Item> item(const QList<Item>& items, const QString& name);
// The customer for one counterparty name, by the same three stages.
std::optional<Counterparty> counterparty(const QList<Counterparty>& counterparties,
                                         const std::optional<QString>& name);

} // namespace AIMatch
