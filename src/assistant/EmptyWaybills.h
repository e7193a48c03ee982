#pragma once

// Empty TORG-12 notes for a batch of invoices chosen earlier, applied to the data as it is now.

#include "model/AppData.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QUuid>

namespace EmptyWaybills {

// Gives each invoice of `ids` that is still stored and has no TORG-12 data an empty note dated
// `now`; nothing else of the invoice changes. Returns the numbers of the invoices given a note, in
// the order of `ids`.
QStringList attach(AppData& data, const QList<QUuid>& ids, const QDateTime& now);

} // namespace EmptyWaybills
