/*
 * Orders document numbers held as text: numerically when both parse as whole numbers, otherwise by
 * length and then by collation. So "9" comes before "10" by value, and "A-2" before "A-10" because
 * it is shorter.
 */
#include "documents/DocumentNumbers.h"

#include <QCollator>
#include <QLocale>

#include <optional>

namespace DocumentNumbers {
namespace {

const QCollator& russianCollator() {
    thread_local const QCollator collator = [] {
        QCollator c{QLocale(QStringLiteral("ru_RU"))};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

std::weak_ordering fromInt(int comparison) {
    if (comparison < 0)
        return std::weak_ordering::less;
    if (comparison > 0)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

} // namespace

std::optional<qint64> wholeNumber(const QString& text) {
    qsizetype start = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Stops the empty text and a lone sign, which have no digit for the loop to check.
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    }
    // Digits alone can still overflow: 9223372036854775808 is one past the range and gives no
    // number.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::weak_ordering cmpNumbers(const QString& a, const QString& b) {
    const std::optional<qint64> numberA = wholeNumber(a);
    const std::optional<qint64> numberB = wholeNumber(b);
    // "007" and "7" come out equivalent although the texts differ.
    if (numberA && numberB)
        return *numberA <=> *numberB;
    if (a.size() == b.size())
        return fromInt(russianCollator().compare(a, b));
    return a.size() <=> b.size();
}

} // namespace DocumentNumbers
