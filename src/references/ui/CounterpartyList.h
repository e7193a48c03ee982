#pragma once

// What the counterparties screen computes: the filter and search, the menu titles, the share text
// and its changes to the store.

#include "model/AppData.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace CounterpartyList {

enum class Filter { Clients = 0, All = 1, NotClients = 2 };

// 2 and 1 as themselves; every other index (none selected included) is Clients.
Filter filterFromIndex(int index);
// The counterparties passing the filter whose searched fields contain the search text, in stored order.
QList<Counterparty> rows(const QList<Counterparty>& all, Filter filter, const QString& searchText);
bool matchesSearch(const Counterparty& counterparty, const QString& searchText);
// How many are marked "не клиент".
int notClientCount(const QList<Counterparty>& all);
QString clientsTitle(int notClients);
QString notClientsTitle(int notClients);

// One block per counterparty, blocks separated by an empty line.
QString shareText(const QList<Counterparty>& selected);

// The mark the selection gets: absent when every one is marked, else true.
std::optional<bool> toggledMark(const QList<Counterparty>& selected);
bool allMarked(const QList<Counterparty>& selected);
QString markTitle(const QList<Counterparty>& selected);
QString deleteTitle(int count);

struct DeleteQuestion {
    QString text;
    QString informativeText;
};
DeleteQuestion deleteQuestion(const QList<Counterparty>& doomed);

// Removes those counterparties; their invoices stay, without a counterparty.
void remove(AppData& data, const QSet<QUuid>& ids);
void setMark(AppData& data, const QSet<QUuid>& ids, std::optional<bool> notClient);

} // namespace CounterpartyList
