/*
 * Reads a document request by regular expressions over its lower-cased text and fills an export,
 * waybill or act intent. detect tries the three in that order, because a request for an export may
 * also mention waybills, and the first kind whose words fit decides. The readers share their
 * helpers: invoiceNumbers collects the named numbers, lastCountOf the size of a last-N phrase, and
 * counterpartyIn the buyer. Text whose digits mean something else, such as a count or an except
 * clause, is cut out before the numbers are read.
 */
#include "assistant/AIDocIntents.h"

#include "assistant/AIMatch.h"
#include "assistant/RequestNumbers.h"
#include "assistant/RequestPatterns.h"

using RequestPatterns::compile;
using RequestPatterns::found;

namespace {

// Both stems hold a capture group of their own, so patterns built on them shift the group numbers;
// the code here uses only the position of the whole match.
const QString lastStem = QStringLiteral("последн(ых|их|ий|ие|ее|ей|им|ими|его|ему)");
const QString firstStem = QStringLiteral("перв(ых|их|ый|ые|ое|ой|им|ими|ому|ого)");

std::optional<QUuid> counterpartyIn(const QString& request, const QList<Counterparty>& counterparties) {
    const std::optional<Counterparty> cp = AIMatch::detectCounterparty(counterparties, request);
    return cp ? std::optional<QUuid>(cp->id) : std::nullopt;
}

// The last-N phrase made one space, so that its count is not read as an invoice number.
QString withoutLastCount(QString t) {
    // In "последние 3 счёта" the match is "последние 3 ", which leaves " счёта"; otherwise
    // invoiceNumbers could take the 3 before the keyword for an invoice number. Only the first
    // such phrase is cut.
    static const QRegularExpression phrase = compile(lastStem + QStringLiteral("\\s+(\\w+\\s+)"));
    const QRegularExpressionMatch match = phrase.match(t);
    if (match.hasMatch()) {
        t.replace(match.capturedStart(), match.capturedLength(), QStringLiteral(" "));
    }
    return t;
}

// The count of a last-N phrase matched by `pattern`: the numeral from the phrase on, else `otherwise`.
std::optional<int> lastCountOf(const QRegularExpression& pattern, const QString& s, int otherwise) {
    const QRegularExpressionMatch match = pattern.match(s);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // Reading starts at the phrase, so a numeral earlier in the request is not taken for the
    // count.
    return RequestNumbers::numeral(s.mid(match.capturedStart())).value_or(otherwise);
}

std::optional<AIDocIntent::Export> exportRequest(const QString& request, const QString& s,
                                                 const QList<Counterparty>& counterparties,
                                                 const QDate& today) {
    AIDocIntent::Export e;
    static const QRegularExpression waybillWords = compile(QStringLiteral("(накладн|торг)"));
    e.waybills = found(waybillWords, s);
    // Cuts the 12 of "торг-12" out of a copy, or it could pass for the number of an invoice named
    // next. The waybills flag and the patterns below still read the uncut text.
    static const QRegularExpression torg12 = compile(QStringLiteral("торг\\s*-?\\s*1?2?"));
    QString t = s;
    t.replace(torg12, QStringLiteral(" "));
    e.numbers = AIDocIntents::invoiceNumbers(withoutLastCount(t));
    static const QRegularExpression allWords =
        compile(QStringLiteral("(всем?|все|кажд(ому|ые|ый)?)\\s+(\\w+\\s+)?(сч[её]т|накладн|документ)"));
    e.all = found(allWords, s);
    // Explicit numbers or "all" outrank a last-N phrase, so lastCount keeps its default beside
    // them. Without a numeral the phrase means ten here, but one in waybillTargets.
    if (!e.all && e.numbers.isEmpty()) {
        static const QRegularExpression lastWords =
            compile(lastStem + QStringLiteral("\\s+(\\w+\\s+)?(сч[её]т|накладн|документ)"));
        if (const std::optional<int> count = lastCountOf(lastWords, s, 10)) {
            e.useLast = true;
            e.lastCount = *count;
        }
    }
    if (const std::optional<AIDocIntents::Period> p = AIDocIntents::parsePeriod(s, today)) {
        e.from = p->from;
        e.to = p->to;
    }
    e.cpID = counterpartyIn(request, counterparties);
    // An export must select something: all, the last N, numbers, a period or a buyer. Testing from
    // is enough for the period, as both ends are set together.
    if (!e.all && !e.useLast && e.numbers.isEmpty() && !e.from && !e.cpID) {
        return std::nullopt;
    }
    return e;
}

std::optional<AIDocIntent::Act> actRequest(const QString& request, const QString& s,
                                           const QList<Counterparty>& counterparties, const QDate& today) {
    static const QRegularExpression act = compile(QStringLiteral("\\bакт\\b"));
    static const QRegularExpression reconciliation = compile(QStringLiteral("сверк"));
    const std::optional<AIDocIntents::Period> p = AIDocIntents::parsePeriod(s, today);
    // The stem "сверк" is enough on its own, with or without a period, while the whole word "акт"
    // counts only when a period comes with it.
    if (!found(reconciliation, s) && !(found(act, s) && p)) {
        return std::nullopt;
    }
    AIDocIntent::Act result;
    result.cpID = counterpartyIn(request, counterparties);
    if (p) {
        result.from = p->from;
        result.to = p->to;
    }
    return result;
}

// Reads an except clause into `w`; returns whether it counts.
bool readExceptClause(const QString& s, AIDocIntent::Waybill& w, qsizetype& clauseStart) {
    static const QRegularExpression exceptWord =
        compile(QStringLiteral("(кроме|помимо|без|исключ[а-яё]*|не трог[а-яё]*)"));
    const QRegularExpressionMatch match = exceptWord.match(s);
    if (!match.hasMatch()) {
        return false;
    }
    // Everything after the first except word belongs to the clause, up to the end of the request.
    const QString tail = s.mid(match.capturedEnd());
    RequestNumbers::DistinctNumbers except;
    RequestNumbers::Chains(tail).readInto(0, except);
    w.except = except.list();
    static const QRegularExpression last = compile(lastStem);
    static const QRegularExpression first = compile(firstStem);
    if (found(last, tail)) {
        w.exceptLast = RequestNumbers::numeral(tail).value_or(1);
    }
    if (found(first, tail)) {
        w.exceptFirst = RequestNumbers::numeral(tail).value_or(1);
    }
    // An except word with no number and no first or last after it is ordinary speech: "счёт 5 без
    // ндс" returns false here, with the fields of `w` still at their defaults, and the caller
    // keeps the whole text.
    if (w.except.isEmpty() && !w.exceptLast && !w.exceptFirst) {
        return false;
    }
    clauseStart = match.capturedStart();
    return true;
}

} // namespace

namespace AIDocIntents {

std::optional<AIDocIntent> detect(const QString& request, const QList<Counterparty>& counterparties,
                                  const QDate& today) {
    const QString s = request.toLower();
    static const QRegularExpression exportWords =
        compile(QStringLiteral("(выгруз|экспорт|\\bxls\\w*|excel|эксель|\\bcsv\\b)"));
    static const QRegularExpression documentWords =
        compile(QStringLiteral("(сч[её]т|накладн|торг|документ)"));
    if (found(exportWords, s) && found(documentWords, s)) {
        if (std::optional<AIDocIntent::Export> e = exportRequest(request, s, counterparties, today)) {
            return AIDocIntent{*e};
        }
        // An export that selects nothing ends the search, so an export request mentioning waybills
        // is not turned into a request to make them.
        return std::nullopt;
    }
    static const QRegularExpression waybillWords = compile(QStringLiteral("(накладн|торг\\s*-?\\s*1?2?\\b)"));
    if (found(waybillWords, s)) {
        return AIDocIntent{waybillTargets(s, counterparties)};
    }
    if (std::optional<AIDocIntent::Act> act = actRequest(request, s, counterparties, today)) {
        return AIDocIntent{*act};
    }
    return std::nullopt;
}

AIDocIntent::Waybill waybillTargets(const QString& text, const QList<Counterparty>& counterparties) {
    AIDocIntent::Waybill w;
    QString s = text.toLower();
    qsizetype clauseStart = 0;
    const bool exceptClause = readExceptClause(s, w, clauseStart);
    // The clause goes before any number is read, or the excepted invoices would also be among the
    // requested ones. "накладные по всем счетам кроме 12" gives except = {12}, then all = true
    // from what is left.
    if (exceptClause) {
        s.truncate(clauseStart);
    }
    static const QRegularExpression allWords =
        compile(QStringLiteral("(всем?|все|кажд(ому|ые|ый)?)\\s+(\\w+\\s+)?сч[её]т"));
    w.all = found(allWords, s);
    w.numbers = invoiceNumbers(withoutLastCount(s));
    static const QRegularExpression lastWords =
        compile(lastStem + QStringLiteral("\\s+(\\w+\\s+)?(сч[её]т|документ)"));
    // Unlike in an export, the last-N phrase is read even when numbers or "all" were found. Only
    // when it is absent can a lone except clause, as in "накладные кроме счёта 12", switch on all.
    if (const std::optional<int> count = lastCountOf(lastWords, s, 1)) {
        w.useLast = true;
        w.lastCount = *count;
    } else if (exceptClause && w.numbers.isEmpty()) {
        // An except clause on its own means all the others.
        w.all = true;
    }
    w.cpID = counterpartyIn(text, counterparties);
    return w;
}

QStringList invoiceNumbers(const QString& s) {
    static const QRegularExpression keyword = compile(QStringLiteral("сч[её]т\\w*|№|#"));
    RequestNumbers::DistinctNumbers numbers;
    RequestNumbers::Chains chains(s);
    for (QRegularExpressionMatchIterator it = keyword.globalMatch(s); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype start = match.capturedStart();
        // A keyword inside a longer word does not count: in "расчёт" the match "счёт" follows the
        // letter "а".
        if (start > 0 && s[start - 1].isLetter()) {
            continue;
        }
        // The number may stand on either side of the keyword, as in "12 счёт" or "счёт 12"; the
        // set shared by all matches keeps the first mention of each.
        if (const std::optional<QString> before =
                RequestNumbers::trailingNumber(QStringView(s).first(start))) {
            numbers.add(*before);
        }
        chains.readInto(match.capturedEnd(), numbers);
    }
    return numbers.list();
}

} // namespace AIDocIntents
