/*
 * Words the amounts, tooltips and counts of the invoice list from an invoice's date, total and
 * payments, without changing the invoice or keeping any state. Both tooltips take the outstanding
 * amount from remaining(), so they agree on it.
 */
#include "app/invoices/InvoiceListTexts.h"

#include "model/DisplayText.h"
#include "model/Money.h"

#include <algorithm>

namespace InvoiceListTexts {

QString money(double amount, const QString& currencySign) {
    return DisplayText::fmtMoney(amount) + QLatin1Char(' ') + currencySign;
}

QString remaining(const Invoice& invoice) {
    // Payments are rounded to the kopeck first, and an overpayment shows as zero: 120 paid on a
    // total of 100 gives max(0, -20) = 0.
    return DisplayText::fmtMoney(std::max(0.0, invoice.total() - roundKopecks(invoice.paidSum())));
}

QString overdueToolTip(const Invoice& invoice, qint64 days, qint64 defaultDays) {
    // The invoice's own term wins over defaultDays: dated 1 March with a term of 14 days, it is
    // due on 15 March.
    const QDateTime due = invoice.date.toLocalTime().addDays(invoice.paymentTermsDays.value_or(defaultDays));
    return QStringLiteral("Просрочка ") + QString::number(days) + QStringLiteral(" дн.: срок оплаты ") +
           DisplayText::dateText(due.isValid() ? due : invoice.date) +
           QStringLiteral(", осталось получить ") + remaining(invoice);
}

std::optional<bool> statusBorneOut(const Invoice& invoice) {
    switch (invoice.status) {
    case InvoiceStatus::PartiallyPaid:
        return false;
    case InvoiceStatus::Paid: {
        // With no payments recorded there is nothing to contradict the mark, so it stands.
        if (invoice.paymentList().isEmpty()) {
            return true;
        }
        const double total = invoice.total();
        // A shortfall of up to half a kopeck, such as rounding leaves in a double, still counts as
        // paid.
        return total > 0 && invoice.paidSum() >= total - kHalfKopeck;
    }
    case InvoiceStatus::Draft:
    case InvoiceStatus::Sent:
        break;
    }
    return std::nullopt;
}

QString statusToolTip(const Invoice& invoice) {
    return QStringLiteral("Помечен «") + toText(invoice.status) + QStringLiteral("», но оплат записано на ") +
           DisplayText::fmtMoney(invoice.paidSum()) + QStringLiteral(" из ") +
           DisplayText::fmtMoney(invoice.total()) + QStringLiteral(" — остаток ") + remaining(invoice) +
           QLatin1Char('.');
}

QString countText(qsizetype count) {
    const qsizetype last = count % 10;
    const qsizetype lastTwo = count % 100;
    QString word = QStringLiteral("счетов");
    // The last digit picks the form, save for 11 to 14: 21 gives «счёт» and 22 «счета», but 11 and
    // 12 give «счетов».
    if (last == 1 && lastTwo != 11) {
        word = QStringLiteral("счёт");
    } else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        word = QStringLiteral("счета");
    }
    return QString::number(count) + QLatin1Char(' ') + word;
}

} // namespace InvoiceListTexts
