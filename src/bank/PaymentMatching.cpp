/*
 * Decides for each incoming statement document which invoice it pays, and changes no data. The
 * entry point is plan: it indexes the invoices once, sets aside noise such as transfers between
 * our own accounts, and sends the other documents through three steps, by invoice number, by
 * invoice date and by payer INN. A step returns a decision, or nothing so that the next one tries,
 * usually leaving a note on why it failed. If all three fail, the joined notes become the reason
 * of the unmatched row.
 */
#include "bank/PaymentMatching.h"

#include "bank/CounterpartyLookup.h"
#include "bank/StatementDates.h"
#include "bank/TextRules.h"
#include "model/Money.h"
#include "model/OwnDetails.h"
#include "model/TextDecoding.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace BankStatementImport {

namespace {

// With the Unicode option \s also matches spaces such as the narrow no-break one, so text spaced
// that way is still recognised.
QRegularExpression purposePattern(const QString& pattern) {
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
}

// Strips marks from the two ends only: "15/2." becomes "15/2", and a point inside the number
// stays.
QString trimNumberMarks(const QString& text) {
    static const QString marks = QStringLiteral("№#.,;");
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && marks.contains(text[begin])) {
        ++begin;
    }
    while (end > begin && marks.contains(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

bool hasDecimalDigit(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Out-of-range days and months roll over as a lenient calendar does (31.02 is 2 March).
QDateTime noonOf(int year, int month, int day) {
    // Counting from 1 January keeps QDate from ever being given an invalid day: 31.02.2024 is 1
    // January plus one month plus 30 days, which is 2 March.
    const QDate date = QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
    return localDateTime(date, 12);
}

// Expects a lower-case word and returns 0 when no stem fits. The longest stem wins because "ма"
// also begins "марта": that word fits both "ма" and "март" and gives 3, while "мая" fits only "ма"
// and gives 5.
int monthFromWord(const QString& word) {
    struct Stem {
        const char16_t* text;
        int month;
    };
    static const Stem stems[] = {{u"январ", 1},   {u"феврал", 2},  {u"март", 3},   {u"апрел", 4},
                                 {u"ма", 5},      {u"июн", 6},     {u"июл", 7},    {u"август", 8},
                                 {u"сентябр", 9}, {u"октябр", 10}, {u"ноябр", 11}, {u"декабр", 12}};
    int month = 0;
    qsizetype longest = 0;
    for (const Stem& stem : stems) {
        const QString text = QString::fromUtf16(stem.text);
        if (word.startsWith(text) && text.size() > longest) {
            longest = text.size();
            month = stem.month;
        }
    }
    return month;
}

std::optional<QDateTime> numericInvoiceDate(const QString& purpose) {
    static const QRegularExpression pattern =
        purposePattern(QStringLiteral(R"(сч[её]ту?\s+от\s+(\d{1,2}[.,]\d{1,2}[.,]\d{2,4}))"));
    const QRegularExpressionMatch match = pattern.match(purpose);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The pattern guarantees three groups of digits, so after the commas are replaced the split
    // gives exactly three parts.
    const QStringList parts = match.captured(1).replace(u',', u'.').split(u'.');
    int year = parts[2].toInt();
    // A two-digit year belongs to this century: 24 becomes 2024.
    if (year < 100) {
        year += 2000;
    }
    return noonOf(year, parts[1].toInt(), parts[0].toInt());
}

std::optional<QDateTime> wordedInvoiceDate(const QString& purpose) {
    static const QRegularExpression pattern =
        purposePattern(QStringLiteral(R"(сч[её]ту?\s+от\s+(\d{1,2})\s+([а-яё]+)\s+(\d{4}))"));
    const QRegularExpressionMatch match = pattern.match(purpose);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int day = match.captured(1).toInt();
    const int month = monthFromWord(match.captured(2).toLower());
    const int year = match.captured(3).toInt();
    // An unknown month word or a zero is no date at all; it must not reach noonOf, which would
    // roll it over into some other day.
    if (month == 0 || day == 0 || year == 0) {
        return std::nullopt;
    }
    return noonOf(year, month, day);
}

// The invoices by number, by day and by the payer INN of their counterparty, each in stored order,
// so one payment is matched without walking the whole list.
struct InvoiceIndex {
    // Holds references and list positions, so the data and the lookup must outlive the index, and
    // the invoices must not be added to, removed or reordered while it is used.
    InvoiceIndex(const AppData& data, const CounterpartyLookup& counterparties);

    const AppData& data;
    const CounterpartyLookup& counterparties;
    // Keys are case-folded numbers, so searches must fold theirs too.
    QHash<QString, qsizetype> byNumber;
    // Holds invoices with a total above 0, paid ones included, so that a repeated payment can
    // still be recognised by date.
    QHash<QDate, QList<qsizetype>> dueByDay;
    // Holds only invoices with more than half a kopeck left to pay, under the trimmed INN of their
    // counterparty.
    QHash<QString, QList<qsizetype>> openByInn;
};

InvoiceIndex::InvoiceIndex(const AppData& data, const CounterpartyLookup& counterparties)
    : data(data)
    , counterparties(counterparties) {
    for (qsizetype i = 0; i < data.invoices.size(); ++i) {
        const Invoice& invoice = data.invoices[i];
        // Inserting the value already present, or i when there is none, keeps the first stored
        // invoice for a repeated number.
        byNumber.insert(invoice.number.toCaseFolded(), byNumber.value(invoice.number.toCaseFolded(), i));
        const double total = invoice.total();
        // An invoice without a positive total can be found by its number only.
        if (total <= 0) {
            continue;
        }
        dueByDay[localDay(invoice.date)].append(i);
        const Counterparty* cp = counterparties.byId(invoice.counterpartyId);
        if (cp && invoice.paidSum() < total - kHalfKopeck) {
            if (const QString inn = TextDecoding::trimSpacesAndTabs(cp->inn); !inn.isEmpty()) {
                openByInn[inn].append(i);
            }
        }
    }
}

// Reports a mismatch only when both INNs are known and differ. A missing counterparty or a blank
// INN on either side contradicts nothing, and the match stands.
std::optional<QString> innMismatch(const InvoiceIndex& index, const Invoice& invoice, const BankDoc& doc) {
    const Counterparty* cp = index.counterparties.byId(invoice.counterpartyId);
    if (!cp) {
        return std::nullopt;
    }
    const QString ourInn = TextDecoding::trimSpacesAndTabs(cp->inn);
    const QString payerInn = TextDecoding::trimSpacesAndTabs(doc.payerInn);
    if (ourInn.isEmpty() || payerInn.isEmpty() || ourInn == payerInn) {
        return std::nullopt;
    }
    return QStringLiteral("платит не %1 (ИНН %2), а контрагент с ИНН %3 — счёт %4")
        .arg(cp->name, ourInn, payerInn, invoice.number);
}

// An equal order number is enough, whatever the amount and day. Otherwise the same amount on the
// same local day counts as a repeat even if the order numbers differ, which covers payments
// recorded without a number.
bool repeatsPayment(const Payment& payment, const BankDoc& doc, const QDate& paidOn) {
    if (!doc.docNumber.isEmpty() && doc.docNumber == payment.orderNumber) {
        return true;
    }
    return std::abs(payment.amount - doc.amount) < kHalfKopeck && localDay(payment.date) == paidOn;
}

Decision decide(const Invoice& invoice, const BankDoc& doc, MatchedBy by, const QString& how) {
    const QDate paidOn = localDay(paymentDate(doc));
    // Repeats are looked for before the paid-in-full test. Otherwise importing a statement again
    // would report the very payment that closed the invoice as an overpayment.
    for (const Payment& payment : invoice.paymentList()) {
        if (repeatsPayment(payment, doc, paidOn)) {
            return Decision::other(DecisionKind::Duplicate,
                                   QStringLiteral("уже учтено (поручение № ") + doc.docNumber + u')');
        }
    }
    if (invoice.isPaidInFull()) {
        return Decision::other(DecisionKind::Overpaid,
                               QStringLiteral("счёт %1 уже закрыт деньгами (%2)").arg(invoice.number, how));
    }
    return Decision::invoice(invoice.id, invoice.number, by, how);
}

// The decision for one chosen invoice: an INN that contradicts it leaves the payment unmatched.
Decision judge(const InvoiceIndex& index, qsizetype position, const BankDoc& doc, const QString& found,
               MatchedBy by, const QString& how) {
    const Invoice& invoice = index.data.invoices[position];
    // The INN is checked before decide, so a contradicting payer leaves the row unmatched even if
    // the payment is already recorded.
    if (std::optional<QString> mismatch = innMismatch(index, invoice, doc)) {
        return Decision::other(DecisionKind::Unmatched,
                               QStringLiteral("в назначении %1, но %2").arg(found, *mismatch));
    }
    return decide(invoice, doc, by, how);
}

// Once an invoice with the number exists, the judgement is final, even when it is "unmatched"; the
// date and INN steps run only if the purpose has no number or the number is unknown.
std::optional<Decision> matchByNumber(const InvoiceIndex& index, const BankDoc& doc, QStringList& notes) {
    const std::optional<QString> number = extractInvoiceNumber(doc.purpose);
    if (!number) {
        return std::nullopt;
    }
    const auto found = index.byNumber.constFind(number->toCaseFolded());
    if (found == index.byNumber.constEnd()) {
        notes.append(QStringLiteral("в назначении счёт № %1, в базе такого нет").arg(*number));
        return std::nullopt;
    }
    return judge(index, *found, doc, QStringLiteral("счёт № ") + *number, MatchedBy::Number,
                 QStringLiteral("счёт № %1 из назначения").arg(*number));
}

// A date picks an invoice only when exactly one with a positive total was issued that day; with
// two or more the choice is left open and noted.
std::optional<Decision> matchByDate(const InvoiceIndex& index, const BankDoc& doc, QStringList& notes) {
    const std::optional<QDateTime> date = extractInvoiceDate(doc.purpose);
    if (!date) {
        return std::nullopt;
    }
    const QString day = dateDDMMYYYY(*date);
    const QList<qsizetype> candidates = index.dueByDay.value(localDay(*date));
    if (candidates.size() == 1) {
        return judge(index, candidates.first(), doc, QStringLiteral("счёт от ") + day, MatchedBy::Date,
                     QStringLiteral("счёт от %1 по дате из назначения").arg(day));
    }
    if (candidates.isEmpty()) {
        notes.append(QStringLiteral("в назначении счёт от %1, в базе такого нет").arg(day));
    } else {
        notes.append(QStringLiteral("на дату %1 из назначения в базе %2 счетов — не угадать")
                         .arg(day)
                         .arg(candidates.size()));
    }
    return std::nullopt;
}

std::optional<Decision> matchByInn(const InvoiceIndex& index, const BankDoc& doc, QStringList& notes) {
    const QString inn = TextDecoding::trimSpacesAndTabs(doc.payerInn);
    if (inn.isEmpty()) {
        notes.append(QStringLiteral("ИНН плательщика в выписке не указан"));
        return std::nullopt;
    }
    const QList<qsizetype> candidates = index.openByInn.value(inn);
    if (candidates.size() == 1) {
        // This calls decide and not judge: the invoice was found through the payer's INN, so the
        // INN cannot contradict it.
        return decide(index.data.invoices[candidates.first()], doc, MatchedBy::PayerInn,
                      QStringLiteral("по ИНН плательщика"));
    }
    if (candidates.isEmpty()) {
        notes.append(QStringLiteral("у плательщика с этим ИНН нет незакрытых счетов"));
        return std::nullopt;
    }
    QStringList numbers;
    for (qsizetype position : candidates) {
        numbers.append(u'#' + index.data.invoices[position].number);
    }
    notes.append(QStringLiteral("у этого ИНН %1 неоплаченных счетов (%2) — в назначении номера нет")
                     .arg(candidates.size())
                     .arg(numbers.join(QStringLiteral(", "))));
    return std::nullopt;
}

// The order runs from the most specific evidence to the least, and the first decision ends the
// search.
Decision match(const InvoiceIndex& index, const BankDoc& doc) {
    QStringList notes;
    for (auto step : {matchByNumber, matchByDate, matchByInn}) {
        if (std::optional<Decision> decision = step(index, doc, notes)) {
            return *decision;
        }
    }
    return Decision::other(DecisionKind::Unmatched, notes.join(QStringLiteral("; ")));
}

} // namespace

// The first rule that fits gives the reason, so narrow rules stand before broad ones: "возврат
// переплаты" is reported as a refund from the budget, not by the plain "возврат" rule at the end.
std::optional<QString> noiseReason(const BankDoc& doc, const QSet<QString>& ourInns) {
    const QString payerInn = TextDecoding::trimSpacesAndTabs(doc.payerInn);
    if (!payerInn.isEmpty() && ourInns.contains(payerInn)) {
        return QStringLiteral("перевод со своего счёта");
    }
    // Purpose and payer name are searched together in lower case, while the payer name alone is in
    // upper case; the search words below must be written in the matching case.
    const QString text = (doc.purpose + u' ' + doc.payerName).toLower();
    const QString payer = doc.payerName.toUpper();
    if (containsAny(text, {u"код подтверждения", u"заявка на подтверждение"})) {
        return QStringLiteral("проверочный перевод (код подтверждения)");
    }
    if (containsAny(text, {u"пополнение своего", u"пополнение счёт"})) {
        return QStringLiteral("пополнение своего счёта");
    }
    if (containsAny(text, {u"отмена покупки", u"возврат по карте"})) {
        return QStringLiteral("отмена покупки по карте");
    }
    if (containsAny(text, {u"ст. 79 нк", u"ст 79 нк", u"уточн", u"возврат переплаты"})) {
        return QStringLiteral("возврат из бюджета");
    }
    if (containsAny(payer, {u"УФК", u"ФНС", u"КАЗНАЧЕЙСТВ"})) {
        return QStringLiteral("поступление из бюджета");
    }
    if (payer.contains(QStringLiteral("СБЕРБАНК")) && containsAny(text, {u"комисси", u"обслуживан"})) {
        return QStringLiteral("техническая операция банка");
    }
    // The limit is strict: a payment of exactly 10 goes on to the next rule.
    if (doc.amount < 10) {
        return QStringLiteral("техническая операция (меньше 10 ₽)");
    }
    if (text.contains(QStringLiteral("возврат"))) {
        return QStringLiteral("возврат денег");
    }
    return std::nullopt;
}

// The patterns are tried from the strictest context to the loosest. "По счёту № 15/2 от
// 01.03.2024" gives "15/2" by the first, and "счет 125" gives "125" by the third. The third
// refuses digits followed by another digit, a point or a comma, so the "01" of "счет 01.03.2024"
// is not taken for a number.
std::optional<QString> extractInvoiceNumber(const QString& purpose) {
    // The number with letters and separators is at most 50 characters long: an unbounded run would be
    // scanned again from every "сч" inside it, and a long purpose would take quadratic time.
    static const QRegularExpression patterns[] = {
        purposePattern(QStringLiteral(
            R"(сч[её]т[ауыеы]?\s*(?:№\s*)?(?:#\s*)?([A-Za-zА-Яа-яЁё0-9][A-Za-zА-Яа-яЁё0-9./\-]{0,49})\s+от)")),
        purposePattern(QStringLiteral(R"(сч[её]т\s+на\s+оплат\S*\s*(?:№\s*)?(?:#\s*)?([0-9]{1,6}))")),
        purposePattern(QStringLiteral(R"((?:по\s+)?сч[её]ту?\s*(?:№\s*)?(?:#\s*)?([0-9]{1,6})(?![0-9.,]))")),
    };
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(purpose);
        if (!match.hasMatch()) {
            continue;
        }
        const QString number = trimNumberMarks(match.captured(1));
        // The first pattern can capture letters alone: in "счёту от 01.03.2024" it takes the final
        // "у" as the number. Without a digit the capture is dropped and the next pattern tried,
        // which leaves such a purpose to the date step.
        if (hasDecimalDigit(number)) {
            return number;
        }
    }
    return std::nullopt;
}

// Both forms need "от" directly after the word for invoice, so "счёт № 5 от 01.03.2024" yields no
// date here; such a purpose is matched by number.
std::optional<QDateTime> extractInvoiceDate(const QString& purpose) {
    if (std::optional<QDateTime> numeric = numericInvoiceDate(purpose)) {
        return numeric;
    }
    return wordedInvoiceDate(purpose);
}

QList<PayRow> plan(const AppData& data, const QList<BankDoc>& docs) {
    const CounterpartyLookup counterparties(data.counterparties);
    const InvoiceIndex index(data, counterparties);
    const QSet<QString> ourInns = OwnDetails::of(data).inns;
    QList<PayRow> rows;
    for (const BankDoc& doc : docs) {
        // Written as a negated comparison, the test also skips an amount that is not a number.
        if (!doc.incoming || !(doc.amount > 0)) {
            continue;
        }
        PayRow row;
        row.doc = doc;
        if (std::optional<QString> reason = noiseReason(doc, ourInns)) {
            row.decision = Decision::other(DecisionKind::Noise, *reason);
        } else {
            row.decision = match(index, doc);
        }
        // Only rows with an invoice to pay start checked; the others are kept so that their reason
        // can be shown and counted.
        row.checked = row.decision.kind == DecisionKind::Invoice;
        rows.append(row);
    }
    return rows;
}

} // namespace BankStatementImport
