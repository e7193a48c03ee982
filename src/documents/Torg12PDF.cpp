/*
 * Renders a consignment note from an invoice and holds the text and money rules the note depends
 * on. render derives the printed values once with noteValues, then draws header, goods table and
 * closing block in that order on one canvas. Amounts are split into net, VAT and gross by
 * lineParts; noteLineParts applies that to a whole invoice and uses spreadKopecks to remove the
 * rounding drift. The remaining helpers turn optional or typed input into text or numbers, with
 * empty text or nullopt for what can't be used.
 */
#include "documents/Torg12PDF.h"
#include "documents/DocumentText.h"

#include "model/DisplayText.h"
#include "documents/NumberWords.h"
#include "documents/Torg12Parts.h"
#include "model/Money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace Torg12PDF {
namespace {

// Month names in the genitive, as they read after a day number; the index is the month minus one.
const QStringList genMonths{QStringLiteral("января"),  QStringLiteral("февраля"), QStringLiteral("марта"),
                            QStringLiteral("апреля"),  QStringLiteral("мая"),     QStringLiteral("июня"),
                            QStringLiteral("июля"),    QStringLiteral("августа"), QStringLiteral("сентября"),
                            QStringLiteral("октября"), QStringLiteral("ноября"),  QStringLiteral("декабря")};

// A common shape for both kinds of party, where empty text means the item is absent. It is filled
// by position from eight strings, so reordering the members without changing orgLine and cpLine
// would swap items with no compile error.
struct Requisites {
    QString name;
    QString inn;
    QString kpp;
    QString address;
    QString bankAccount;
    QString bankName;
    QString bik;
    QString corrAccount;
};

QString requisitesLine(const Requisites& r) {
    QString text = r.name;
    // The prefix carries its own comma, so an empty item disappears together with its separator
    // and label.
    auto append = [&](const QString& prefix, const QString& value) {
        if (!value.isEmpty())
            text += prefix + value;
    };
    append(QStringLiteral(", ИНН "), r.inn);
    // For an individual the КПП is left out even when one is filled in.
    if (!InvoicePDF::isIndividual(r.inn, r.name))
        append(QStringLiteral(", КПП "), r.kpp);
    append(QStringLiteral(", "), r.address);
    append(QStringLiteral(", р/с "), r.bankAccount);
    append(QStringLiteral(", в банке "), r.bankName);
    append(QStringLiteral(", БИК "), r.bik);
    append(QStringLiteral(", к/с "), r.corrAccount);
    return text;
}

// Tabs and Unicode space separators, including the no-break space, count. Line feeds and the line
// and paragraph separators do not, so readExtraNumber refuses a number with a line break around
// it.
bool isSpaceButNotLineBreak(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

LineParts lineParts(double amount, VatRate rate) {
    // VAT on top: with a factor of 0.2, an amount of 100.01 gives VAT of 20.00 and a total of
    // 120.01.
    if (const double p = vatOnTopFactor(rate); p != 0.0) {
        const double vat = roundKopecks(p * amount);
        return {amount, vat, roundKopecks(amount + vat)};
    }
    // VAT included: with a divisor of 1.2, an amount of 100.00 gives 83.33 without tax. The VAT is
    // the difference, 16.67, not a second rounding of its own, so the two add up to the amount.
    if (const double k = includedVatDivisor(rate); k != 0.0) {
        const double noTax = roundKopecks(amount / k);
        return {noTax, roundKopecks(amount - noTax), amount};
    }
    return {amount, 0.0, amount};
}

QList<LineParts> noteLineParts(const Invoice& invoice) {
    QList<LineParts> parts;
    const double onTop = vatOnTopFactor(invoice.vatRate);
    const double divisor = includedVatDivisor(invoice.vatRate);
    // Without tax nothing is rounded per line, so there is nothing to spread.
    if (onTop == 0.0 && divisor == 0.0) {
        for (const InvoiceLine& line : invoice.lines)
            parts << lineParts(line.amount(), invoice.vatRate);
        return parts;
    }
    // The part that is rounded on every line: the VAT on top, or the amount without the included
    // VAT. Its exact value in kopecks, and its rounded value as lineParts prints it.
    QList<double> exact;
    QList<long long> rounded;
    for (const InvoiceLine& line : invoice.lines) {
        const double amount = line.amount();
        const LineParts own = lineParts(amount, invoice.vatRate);
        exact << (onTop != 0.0 ? onTop * amount : amount / divisor) * 100.0;
        rounded << kopecksOf(onTop != 0.0 ? own.vat : own.noTax);
    }
    // The target is the invoice's own figure for the part rounded per line: its VAT when tax goes
    // on top, its subtotal when tax is included.
    const long long target = kopecksOf(onTop != 0.0 ? invoice.vatAmount() : invoice.subtotal());
    const QList<long long> spread = spreadKopecks(exact, rounded, target);
    for (qsizetype i = 0; i < invoice.lines.size(); ++i) {
        const double amount = invoice.lines[i].amount();
        const double part = fromKopecks(spread[i]);
        // Only the spread part moves. The line's amount stays as it was and the third figure is
        // computed again from the other two, which keeps net plus VAT equal to gross.
        parts << (onTop != 0.0 ? LineParts{amount, part, roundKopecks(amount + part)}
                               : LineParts{part, roundKopecks(amount - part), amount});
    }
    return parts;
}

// Three entries of exact 8333.33 rounded to 8333 sum to 24999; with a target of 25000 the
// difference is 1. Their remainders tie, so the first becomes 8334 and the others stay. The list
// exact must be at least as long as rounded, since it is read by the same index.
QList<long long> spreadKopecks(const QList<double>& exact, QList<long long> rounded, long long target) {
    long long difference = target;
    for (long long kopecks : rounded)
        difference -= kopecks;
    if (difference == 0 || rounded.isEmpty())
        return rounded;
    // The lines that lost most by their rounding take a kopeck first (gained most, give one back
    // first); equal remainders go to the earlier line.
    // Remainders are compared in millionths of a kopeck, so that equal remainders of different
    // amounts (20.6 and 0.6 kopecks rounded up) stay equal whatever the doubles' last bits.
    const double sign = difference > 0 ? 1.0 : -1.0;
    // The sign turns the order round when kopecks must come back: 20.6 rounded to 21 then scores
    // 400000 and goes ahead of entries that gained less.
    QList<long long> remainder;
    for (qsizetype i = 0; i < rounded.size(); ++i)
        remainder << std::llround(sign * (exact[i] - double(rounded[i])) * 1e6);
    QList<qsizetype> order(rounded.size());
    std::iota(order.begin(), order.end(), 0);
    // Stability is what leaves equal remainders in line order; a plain sort could choose another
    // line.
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return remainder[a] > remainder[b]; });
    // Rounding every line leaves at most half a kopeck per line, so one kopeck per line is enough.
    const long long step = difference > 0 ? 1 : -1;
    for (qsizetype i = 0; i < order.size() && difference != 0; ++i) {
        rounded[order[i]] += step;
        difference -= step;
    }
    return rounded;
}

QString rateText(VatRate rate) {
    return rate == VatRate::None ? QStringLiteral("Без НДС") : DocumentText::vatPercent(rate);
}

QString orgLine(const Organization& org) {
    return requisitesLine({org.name, org.inn, org.kpp, org.legalAddress, org.bankAccount, org.bankName,
                           org.bik, org.corrAccount});
}

// The bank details are optional here, and absent ones become empty text, which requisitesLine
// drops.
QString cpLine(const Counterparty& cp) {
    return requisitesLine({cp.name, cp.inn, cp.kpp, cp.address, cp.bankAccount.value_or(QString()),
                           cp.bankName.value_or(QString()), cp.bik.value_or(QString()),
                           cp.corrAccount.value_or(QString())});
}

QString tval(const std::optional<QString>& text, const QString& fallback) {
    const QString trimmed = text.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

QString wordBelow(double number, bool flag) {
    // 2^63 is exactly representable; every double below it in magnitude fits in 64 bits.
    constexpr double kLimit = 9223372036854775808.0;
    // The range is tested before the conversion, because casting a double outside the 64-bit range
    // is undefined. The lower bound itself is allowed, since -2^63 fits.
    if (!flag || !std::isfinite(number) || number != std::round(number) || number < -kLimit ||
        number >= kLimit)
        return {};
    return NumberWords::intWords(qint64(number));
}

std::optional<double> readExtraNumber(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceButNotLineBreak(text[begin]))
        ++begin;
    while (end > begin && isSpaceButNotLineBreak(text[end - 1]))
        --end;
    // A decimal comma becomes a point, so " 2,5 " reads as 2.5 whatever the system locale.
    QByteArray latin = text.mid(begin, end - begin).replace(u',', u'.').toUtf8();
    // from_chars takes no plus sign; a number may carry one.
    if (latin.size() > 1 && latin[0] == '+' && latin[1] != '-')
        latin.remove(0, 1);
    double value = 0.0;
    const char* last = latin.constData() + latin.size();
    const std::from_chars_result result = std::from_chars(latin.constData(), last, value);
    // The whole text must be consumed: "1 000" stops at the inner space and is refused, as is
    // empty text. The finite check turns away "inf" and "nan", which from_chars accepts.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value))
        return std::nullopt;
    return value;
}

NoteValues noteValues(const Invoice& invoice, const std::optional<Counterparty>& cp,
                      const std::optional<Torg12Data>& torg) {
    NoteValues values;
    values.number = tval(torg ? std::optional(torg->number) : std::nullopt, invoice.number);
    // The note's own date wins over the invoice's. Converting to local time once makes the day,
    // month and year below come from the same calendar date.
    const QDateTime date = (torg && torg->date ? *torg->date : invoice.date).toLocalTime();
    values.dateText = date.toString(QStringLiteral("d.MM.yyyy"));
    values.dayText = u'"' + QString::number(date.date().day()) + u'"';
    // An invalid date reports month 0; the clamp keeps the index within the list.
    values.monthText = genMonths.value(std::clamp(date.date().month(), 1, 12) - 1);
    values.yearText = QString::number(date.date().year()) + QStringLiteral(" года");
    values.basis = tval(torg ? std::optional(torg->basis) : std::nullopt, invoice.torg12AutoBasis());
    values.consignee = cp ? cpLine(*cp) : QString(20, u'_');
    return values;
}

InvoicePDF::DrawnDocument render(const Invoice& invoice, const Organization& org,
                                 const std::optional<Counterparty>& cp, const AppSettings& st,
                                 const std::optional<Torg12Data>& torg) {
    InvoicePDF::PdfCanvas canvas(kPageWidth, kPageHeight);
    if (!canvas.isValid())
        return {};
    const NoteValues values = noteValues(invoice, cp, torg);
    Form form{canvas.context()};
    drawHeader(form, org, cp, torg, values);
    // The table keeps references to form and canvas, so both must outlive it.
    GoodsTable goods(form, canvas, invoice.vatRate);
    goods.drawTableHeader(GoodsTable::kHeaderTop);
    // The lines must be drawn before the closing block, which needs both the returned amount and
    // the position the table has reached.
    const double amountWithTax = goods.drawLines(invoice, torg);
    drawClosing(form, canvas, goods, invoice, org, st, torg, values, amountWithTax);
    QByteArray pdf = canvas.finish();
    if (pdf.isEmpty())
        return {};
    return {std::move(pdf), canvas.cutTexts()};
}

} // namespace Torg12PDF
