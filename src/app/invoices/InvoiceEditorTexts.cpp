/*
 * Turns invoice data into the Russian texts the editor shows, and typed text back into numbers,
 * counterparties and items. The functions keep no state between calls: totals() and payments()
 * build their lines from the invoice and share amount() for money, while the search functions
 * filter a list they are given and return copies in its order. displayName() ties showing and
 * finding together, since namedCounterparty() compares typed text with the same string the user
 * saw.
 */
#include "app/invoices/InvoiceEditorTexts.h"

#include "documents/DocumentText.h"
#include "model/DisplayText.h"

#include <QRegularExpression>

#include <cmath>

namespace InvoiceEditorTexts {

namespace {

// Both "no VAT" and the 0% rate answer false, so totals() shows no VAT part for either.
bool chargesVat(VatRate rate) {
    return rate != VatRate::None && rate != VatRate::Zero;
}

double kopecks(double value) {
    return std::trunc(value * 100.0 + std::copysign(0.49999999999999994, value * 100.0)) / 100.0;
}

QString query(const QString& text) {
    return text.trimmed().toLower();
}

} // namespace

QString amount(double value, Currency currency) {
    return DisplayText::fmtMoney(value) +
           (currency == Currency::Kzt ? QStringLiteral(" ₸") : QStringLiteral(" ₽"));
}

QString totals(const Invoice& invoice, Currency currency) {
    QString text = QStringLiteral("Итого: ") + amount(DocumentText::linesTotal(invoice), currency);
    if (includedInSum(invoice.vatRate)) {
        text += QStringLiteral("   ") + DocumentText::includedVatLabel(invoice.vatRate) +
                QStringLiteral(": ") + amount(invoice.vatAmount(), currency);
    } else if (chargesVat(invoice.vatRate)) {
        text += QStringLiteral("   НДС: ") + amount(invoice.vatAmount(), currency);
    }
    return text + QStringLiteral("   К оплате: ") + amount(invoice.total(), currency);
}

PaymentLine payments(const Invoice& invoice, Currency currency) {
    const double total = invoice.total();
    // The empty list decides, not a zero sum: payments that add up to nothing still take the
    // branches below.
    if (invoice.paymentList().isEmpty()) {
        return {QStringLiteral("Оплат нет — ожидается ") + amount(total, currency), PaymentTone::Waiting};
    }
    const double paid = invoice.paidSum();
    // Half a kopeck of slack absorbs floating-point error in the sums: with a total of 100, a paid
    // sum of 99.996 passes the limit of 99.995. A total of zero never counts as paid in full.
    if (total > 0 && paid >= total - 0.005) {
        return {QStringLiteral("Оплачено полностью: ") + amount(paid, currency), PaymentTone::Paid};
    }
    // The floor of zero matters when the total is zero: 50 paid against 0 would otherwise leave
    // -50 to pay.
    const double rest = std::max(kopecks(total - paid), 0.0);
    return {QStringLiteral("Оплачено ") + DisplayText::fmtMoney(paid) + QStringLiteral(" из ") +
                amount(total, currency) + QStringLiteral(" — осталось ") + amount(rest, currency),
            PaymentTone::Partial};
}

QString termsText(qint64 days) {
    return QStringLiteral("Срок оплаты: ") + QString::number(days) + QStringLiteral(" дн.");
}

QString validText(qint64 days) {
    return QStringLiteral("Действителен: ") +
           (days != 0 ? QString::number(days) + QStringLiteral(" дн.") : QStringLiteral("без срока"));
}

double cellNumber(const QString& text) {
    QString cleaned = text;
    // "1 234,50" becomes "1234.50" and reads as 1234.5. "1,234.50" becomes "1.234.50", fails the
    // pattern and gives 0.
    cleaned.remove(QChar(0x00A0)).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)")));
    if (!decimal.match(cleaned).hasMatch()) {
        return 0.0;
    }
    const double value = cleaned.toDouble();
    // The pattern lets through a sign and an exponent, so "-5" and "1e999" get this far; the first
    // is negative, the second overflows to infinity, and both give 0.
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

QString displayName(const Counterparty& counterparty) {
    return counterparty.name.isEmpty() ? QStringLiteral("(без названия)") : counterparty.name;
}

QList<Counterparty> pickerCounterparties(const QList<Counterparty>& all) {
    QList<Counterparty> list;
    // Two passes over the same list keep the stored order inside each group without a sort.
    for (const Counterparty& c : all) {
        if (c.isClient()) {
            list.append(c);
        }
    }
    for (const Counterparty& c : all) {
        if (!c.isClient()) {
            list.append(c);
        }
    }
    return list;
}

std::optional<Counterparty> namedCounterparty(const QList<Counterparty>& list, const QString& text) {
    const QString wanted = text.trimmed();
    for (const Counterparty& c : list) {
        // Comparing display names lets the text "(без названия)" find the first counterparty
        // without a name.
        if (displayName(c) == wanted) {
            return c;
        }
    }
    return std::nullopt;
}

QList<Counterparty> counterpartyMatches(const QList<Counterparty>& list, const QString& text) {
    const QString q = query(text);
    if (q.isEmpty()) {
        return list;
    }
    QList<Counterparty> found;
    for (const Counterparty& c : list) {
        if (c.name.toLower().contains(q) || (!c.inn.isEmpty() && c.inn.contains(q))) {
            found.append(c);
        }
    }
    return found;
}

QList<Item> itemMatches(const QList<Item>& items, const QString& text) {
    const QString q = query(text);
    // A blank query counts as no filter, so opening the list with an empty field offers the whole
    // stock of items.
    if (q.isEmpty()) {
        return items;
    }
    QList<Item> found;
    for (const Item& item : items) {
        if (item.name.toLower().contains(q)) {
            found.append(item);
        }
    }
    return found;
}

QString counterpartyRowTitle(const Counterparty& counterparty) {
    return displayName(counterparty) + (counterparty.isClient() ? QString() : QStringLiteral(" · не клиент"));
}

QString itemRowTitle(const Item& item) {
    return item.name + QStringLiteral(" · ") + item.unit + QStringLiteral(" · ") +
           DisplayText::fmtPrice(item.price);
}

QString numberingExhausted() {
    return QStringLiteral("Номер счёта больше не помещается в 64-битное целое: у одного из счетов номер "
                          "оканчивается на слишком большое число. Исправьте этот номер и повторите.");
}

} // namespace InvoiceEditorTexts
