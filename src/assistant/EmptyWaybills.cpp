/*
 * Fills in blank TORG-12 data on the stored invoices themselves, looking each one up by id at the
 * time of the call.
 */
#include "assistant/EmptyWaybills.h"

#include <algorithm>

namespace EmptyWaybills {

QStringList attach(AppData& data, const QList<QUuid>& ids, const QDateTime& now) {
    QStringList attached;
    for (const QUuid& id : ids) {
        const auto invoice = std::find_if(data.invoices.begin(), data.invoices.end(),
                                          [&id](const Invoice& stored) { return stored.id == id; });
        // An id listed twice yields one note, since torg12 is set by then.
        if (invoice == data.invoices.end() || invoice->torg12) {
            continue;
        }
        Torg12Data note;
        note.date = now;
        invoice->torg12 = note;
        attached.append(invoice->number);
    }
    return attached;
}

} // namespace EmptyWaybills
