#pragma once

// What the items screen computes: the search, typed prices and the items taken from invoices.

#include "model/AppData.h"

#include <QList>
#include <QString>

namespace ItemList {

// The items whose lower-cased name contains the lower-cased search text (not trimmed), in stored order.
QList<Item> rows(const QList<Item>& all, const QString& searchText);

// A price typed in the add row: "," read as "."; unreadable or negative: 0.
double addRowPrice(const QString& text);
// A price typed in the editor: trimmed of spaces and tabs, "," read as "."; unreadable: `previous`;
// negative: 0.
double editorPrice(const QString& text, double previous);
// Whole prices without a point ("150"), others with the decimals they are stored with, at least two
// ("150.50", "45.125"), so that a save without a change keeps the price.
QString priceText(double price);

// New items for the invoice lines not yet in the catalogue (by lower-cased name and unit), the
// latest invoice's price winning, sorted by name as a file browser sorts.
QList<Item> newFromInvoices(const AppData& data);
QString fillMessage(qsizetype added);

// Inserts `copy` right after the first item with `afterId`, or at the end.
void insertAfter(QList<Item>& items, const QUuid& afterId, const Item& copy);

} // namespace ItemList
