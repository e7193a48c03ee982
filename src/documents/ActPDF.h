#pragma once

// The reconciliation act between one organisation and one counterparty over a period.

#include "documents/DrawingKit.h"
#include "model/Counterparty.h"
#include "model/Invoice.h"
#include "model/Organization.h"
#include "model/Settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>

namespace ActPDF {

// One row of the act before layout: a shipment (debit) or a payment (credit).
struct Event {
    QDateTime date;
    QString doc;
    double debit = 0.0;
    double credit = 0.0;
};

// Shipments (invoices with TORG-12 data) and payments of the counterparty's non-draft invoices,
// in the order of the list.
QList<Event> gatherEvents(const Counterparty& cp, const QList<Invoice>& invoices);

// The act as A4 portrait PDF and the texts it cut; no PDF when none could be made. dateTo's whole
// day counts. A null image is absent.
InvoicePDF::DrawnDocument render(const Organization& org, const Counterparty& cp, const QDateTime& dateFrom,
                                 const QDateTime& dateTo, const QList<Invoice>& invoices,
                                 const AppSettings& st, const QImage& stampImage = {},
                                 const QImage& signatureImage = {});

} // namespace ActPDF
