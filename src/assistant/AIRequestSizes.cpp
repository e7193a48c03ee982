/*
 * Pulls bag sizes and their quantities out of request text with regular expressions. sizeQtyPairs
 * finds a size in the lower-cased request, cuts the text behind it to the end of the phrase, and
 * reads from that tail both the quantity and an optional measure in millimetres. For «105х190 30мм
 * 2000 шт» it gives 105 with quantity 2000 and 30 mm. itemSize reads a size from an item name,
 * without the lower-casing.
 */
#include "assistant/AIRequestSizes.h"

#include "assistant/RequestNumbers.h"
#include "assistant/RequestPatterns.h"

#include <QList>
#include <QRegularExpression>

#include <cmath>

namespace {

// The text after a size up to the end of its phrase.
QString phraseTail(const QString& lower, qsizetype from) {
    // Each cut shortens the tail further, so the earliest mark decides. This keeps a size from
    // taking the quantity of the next phrase.
    QString tail = lower.mid(from);
    for (const QChar mark : {u'.', u',', u'!', u'?', u';', u'\n'}) {
        const qsizetype at = tail.indexOf(mark);
        if (at >= 0) {
            tail.truncate(at);
        }
    }
    return tail;
}

std::optional<int> millimetres(const QString& tail) {
    static const QRegularExpression mm =
        RequestPatterns::compile(QStringLiteral("(?<![\\d])(\\d{2,3})\\s*мм"));
    const QRegularExpressionMatch match = mm.match(tail);
    return match.hasMatch() ? RequestNumbers::asciiInteger(match.captured(1)) : std::nullopt;
}

// A run of ASCII digits and blanks read as a decimal number.
std::optional<double> decimalRun(QString run) {
    // Blanks may group digits: «2 000» becomes 2000.
    run.remove(u' ');
    if (run.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : run) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const double value = run.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Tells whether the text right after a number makes it a dimension, not a quantity. In «30+40 500»
// the 30 is refused for its plus and the lookbehind in quantity passes over the 40, so 500 is
// found.
bool isMeasure(const QString& after) {
    static const QStringList units{QStringLiteral("мм"), QStringLiteral("см"), QStringLiteral("х"),
                                   QStringLiteral("mm"), QStringLiteral("+"),  QStringLiteral(")")};
    qsizetype start = 0;
    while (start < after.size() && after.at(start).isSpace()) {
        ++start;
    }
    const QStringView rest = QStringView(after).mid(start);
    for (const QString& unit : units) {
        if (rest.startsWith(unit)) {
            return true;
        }
    }
    return false;
}

// The first number of the tail that is no measure and at least 1.
std::optional<double> quantity(const QString& tail) {
    static const QRegularExpression number =
        RequestPatterns::compile(QStringLiteral("(?<![\\dх+])(\\d[\\d ]*)"));
    QRegularExpressionMatchIterator it = number.globalMatch(tail);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (isMeasure(tail.mid(match.capturedEnd()))) {
            continue;
        }
        const std::optional<double> value = decimalRun(match.captured(1));
        if (value && *value >= 1) {
            return value;
        }
    }
    return std::nullopt;
}

// The order matters: sizeQtyPairs runs the pattern for «105х190» and ordinal endings first, so a
// quantity found there wins over one found after the word for a bag.
const QList<QRegularExpression>& sizePatterns() {
    static const QList<QRegularExpression> patterns{
        RequestPatterns::compile(
            QStringLiteral("(?<![\\dхx])(\\d{2,3})(?:х\\d{2,4}|\\s*[-–—]?\\s*(?:й|го|ми|му|е|ё)\\b)")),
        RequestPatterns::compile(QStringLiteral("(?:пакет|мешок)\\s+(\\d{2,3})\\b")),
    };
    return patterns;
}

} // namespace

namespace AIInvoiceFromPlan {

std::map<int, SizeQty> sizeQtyPairs(const QString& request) {
    const QString lower = request.toLower();
    std::map<int, SizeQty> sizes;
    for (const QRegularExpression& pattern : sizePatterns()) {
        QRegularExpressionMatchIterator it = pattern.globalMatch(lower);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const int size = RequestNumbers::asciiInteger(match.captured(1)).value_or(0);
            // A number that could not be read became 0 and falls out here too. Only stored sizes
            // count as seen, so a mention without a quantity leaves room for a later one that has
            // it.
            if (size < 50 || sizes.contains(size)) {
                continue;
            }
            const QString tail = phraseTail(lower, match.capturedEnd());
            if (const std::optional<double> qty = quantity(tail)) {
                sizes.emplace(size, SizeQty{*qty, millimetres(tail)});
            }
        }
    }
    return sizes;
}

// No minimum of 50 applies here. The lookbehind makes «1050х190» give nothing rather than 050.
std::optional<int> itemSize(const QString& name) {
    static const QRegularExpression size =
        RequestPatterns::compile(QStringLiteral("(?<![0-9])(\\d{2,3})х\\d"));
    const QRegularExpressionMatch match = size.match(name);
    return match.hasMatch() ? RequestNumbers::asciiInteger(match.captured(1)) : std::nullopt;
}

} // namespace AIInvoiceFromPlan
