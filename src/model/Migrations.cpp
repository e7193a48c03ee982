/*
 * Brings stored data up to the current rules by editing the given settings or data in place. The
 * three data migrations each return at once when their done flag is set, and otherwise set it even
 * if nothing needed changing. An empty report therefore does not mean the data is untouched: the
 * flag may be new and still has to be saved.
 */
#include "model/Migrations.h"

#include "model/TextDecoding.h"

#include <QStringList>

namespace {

QString numberList(const QStringList& numbers) {
    return numbers.join(QStringLiteral(", "));
}

} // namespace

namespace Migrations {

bool replaceFormerFooter(AppSettings& settings) {
    static const QStringList former{QStringLiteral("Счёт сформирован в Кельвара для macOS"),
                                    QStringLiteral("Счёт сформирован в Кельвара")};
    // The whole text must match, so a footer the user has edited, even by one character, is kept.
    if (!former.contains(settings.footerText)) {
        return false;
    }
    settings.footerText = AppSettings().footerText;
    return true;
}

// An order number of " 15 " on an unpaid-in-records invoice totalling 1200 becomes one payment of
// 1200 with order number "15".
QString migratePaymentRecords(AppData& data) {
    if (data.paymentsMigrationDone) {
        return {};
    }
    int added = 0;
    for (Invoice& invoice : data.invoices) {
        if (!invoice.paymentList().isEmpty()) {
            continue;
        }
        const QString orderNumber =
            TextDecoding::trimSpacesAndTabs(invoice.paidOrderNumber.value_or(QString()));
        const double total = invoice.total();
        // Written as a negation so that a NaN total is skipped along with zero and negative ones.
        if (orderNumber.isEmpty() || !(total > 0)) {
            continue;
        }
        Payment payment;
        payment.amount = total;
        // The payment needs a date, so the invoice's own stands in when the order has none;
        // orderDate below stays absent in that case.
        payment.date = invoice.paidOrderDate.value_or(invoice.date);
        payment.orderNumber = orderNumber;
        payment.orderDate = invoice.paidOrderDate;
        payment.note = QStringLiteral("банк-выписка");
        invoice.payments = QList<Payment>{payment};
        ++added;
    }
    data.paymentsMigrationDone = true;
    if (added == 0) {
        return {};
    }
    return QStringLiteral("миграция: заведено оплат по поручениям: %1\n").arg(added);
}

QString migrateVatToNone(AppData& data) {
    if (data.vatMigrationDone) {
        return {};
    }
    // Set before the checks: a company that charges VAT now uses up the migration, and a later
    // switch to None leaves old invoices as they are.
    data.vatMigrationDone = true;
    if (data.organizationFor(std::nullopt).defaultVatRate != VatRate::None) {
        return {};
    }
    for (const Organization& org : data.organizations) {
        if (org.defaultVatRate != VatRate::None) {
            return {};
        }
    }
    QStringList changed;
    for (Invoice& invoice : data.invoices) {
        if (invoice.vatRate != VatRate::None) {
            invoice.vatRate = VatRate::None;
            changed.append(invoice.number);
        }
    }
    if (changed.isEmpty()) {
        return {};
    }
    return QStringLiteral("миграция: снят НДС со счетов [%1] (УСН «доходы»)\n").arg(numberList(changed));
}

QString migratePartiallyPaid(AppData& data) {
    if (data.partialPaidMigrationDone) {
        return {};
    }
    data.partialPaidMigrationDone = true;
    QStringList changed;
    for (Invoice& invoice : data.invoices) {
        // Without recorded payments there is nothing to weigh against the total, so such an
        // invoice keeps its Paid status.
        if (invoice.status != InvoiceStatus::Paid || invoice.paymentList().isEmpty()) {
            continue;
        }
        if (invoice.isPaidInFull()) {
            continue;
        }
        invoice.status = InvoiceStatus::PartiallyPaid;
        changed.append(invoice.number);
    }
    if (changed.isEmpty()) {
        return {};
    }
    return QStringLiteral("миграция: «Оплачен» → «Частично оплачен»: счета [%1]\n").arg(numberList(changed));
}

} // namespace Migrations
