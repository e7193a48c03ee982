#pragma once

#include "model/Enums.h"
#include "model/Payment.h"
#include "model/RecordId.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

struct InvoiceLine {
    QUuid id = newRecordId();
    QString name;
    QString unit = QStringLiteral("шт");
    double qty = 1.0;
    double price = 0.0;

    // Kopeck rounding of qty × price.
    double amount() const;

    bool operator==(const InvoiceLine&) const = default;
};

// A new line (with a fresh id) of the given goods.
InvoiceLine makeInvoiceLine(const QString& name, const QString& unit, double qty, double price);

// The extra columns of one goods row of a TORG-12 note.
struct Torg12LineExtra {
    QString productCode;
    QString okoiCode;
    QString packaging;
    QString qtyInPlace;
    QString places;
    QString gross;
    QString netto; // empty: the line's quantity
    QString country;
    QString gtd;

    bool operator==(const Torg12LineExtra&) const = default;
};

// The header fields of the TORG-12 note made from an invoice.
struct Torg12Data {
    QString number;
    std::optional<QDateTime> date;
    QString place;
    QString basis;
    QString releaseTo;
    QString proxyDate;
    QString proxyNumber;
    QString proxyIssuedTo;
    QString transport;
    QString operationKind;
    QString okdp;
    QString transportNumber;
    QString transportDate;
    QString appendix;
    // Keyed by the upper-case text of the invoice line's id.
    QMap<QString, Torg12LineExtra> lineExtras;

    bool operator==(const Torg12Data&) const = default;
};

// The text that keys a line in Torg12Data::lineExtras.
QString lineKey(const QUuid& lineId);

struct Invoice {
    QUuid id = newRecordId();
    QString number;
    QDateTime date = QDateTime::currentDateTimeUtc();
    std::optional<QUuid> organizationId;
    std::optional<QUuid> counterpartyId;
    QString note;
    std::optional<QString> comment;
    QList<InvoiceLine> lines;
    VatRate vatRate = VatRate::None;
    std::optional<qint64> paymentTermsDays;
    std::optional<qint64> validDays;
    InvoiceStatus status = InvoiceStatus::Draft;
    std::optional<QList<Payment>> payments;
    std::optional<QString> paidOrderNumber;
    std::optional<QDateTime> paidOrderDate;
    std::optional<bool> applyStampOverride;
    std::optional<bool> applySignatureOverride;
    std::optional<QString> finePrint;
    std::optional<Torg12Data> torg12;

    // Money, recomputed from the lines on every call.
    double gross() const;
    double subtotal() const;
    double vatAmount() const;
    double total() const;
    double paidSum() const;
    // Paid to within half a kopeck (and the total is above 0).
    bool isPaidInFull() const;
    // Whole days overdue, counted in the local calendar; absent when not overdue.
    std::optional<qint64> overdueDays(const QDateTime& now, qint64 defaultDays) const;
    // The basis printed on a TORG-12 note when the note's own basis is empty.
    QString torg12AutoBasis() const;

    // The payments, empty when absent.
    QList<Payment> paymentList() const { return payments.value_or(QList<Payment>{}); }

    bool operator==(const Invoice&) const = default;
};

// The invoices' ids, in their order.
QList<QUuid> idsOf(const QList<Invoice>& invoices);
