#include "model/DisplayText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace DisplayText {
namespace {

// Texts the platform formatter gives for values that are not numbers.
QString nonFiniteText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    return value < 0 ? QStringLiteral("-∞") : QStringLiteral("∞");
}

// Exact decimal expansion of |value| with `digits` decimals; to_chars rounds halves to even on the
// binary value itself, so 0.125 gives "0.12" and 0.135 (stored just above) gives "0.14".
std::string fixedDigits(double value, int digits) {
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed, digits);
    return std::string(buffer, result.ptr);
}

QString groupThousands(const std::string& integerDigits, QChar separator) {
    QString text;
    const int count = int(integerDigits.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            text += separator;
        text += QChar(integerDigits[size_t(i)]);
    }
    return text;
}

bool isAllZero(const std::string& digits) {
    return digits.find_first_not_of("0.") == std::string::npos;
}

// Sign, grouped integer part and the decimals kept; a value that rounds to zero has no sign.
QString formatDecimal(double value, int digits, bool dropTrailingZeros, QChar groupSeparator) {
    std::string fixed = fixedDigits(value, digits);
    const bool negative = std::signbit(value) && !isAllZero(fixed);
    std::string fraction;
    const size_t point = fixed.find('.');
    if (point != std::string::npos) {
        fraction = fixed.substr(point + 1);
        fixed.resize(point);
    }
    if (dropTrailingZeros) {
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
    }
    QString text = negative ? QStringLiteral("-") : QString();
    text += groupThousands(fixed, groupSeparator);
    if (!fraction.empty())
        text += QLatin1Char(',') + QString::fromStdString(fraction);
    return text;
}

bool isWholeInt64(double value) {
    // 2^63 is the first double above the signed 64-bit range.
    constexpr double limit = 9223372036854775808.0;
    return std::isfinite(value) && value == std::round(value) && value >= -limit && value < limit;
}

} // namespace

QString fmtMoney(double amount) {
    if (!std::isfinite(amount))
        return nonFiniteText(amount);
    return formatDecimal(amount, 2, false, QLatin1Char(' '));
}

int priceDecimals(double price) {
    if (!std::isfinite(price))
        return 2;
    double scaled = price * 100.0;
    for (int digits = 2; digits < 4; ++digits, scaled *= 10.0) {
        // Within the double's own error of a number with that many decimals (12.34 * 100 is
        // 1234.0000000000002).
        if (std::abs(scaled - std::round(scaled)) <= 1e-11 * std::max(1.0, std::abs(scaled)))
            return digits;
    }
    return 4;
}

QString fmtPrice(double price) {
    if (!std::isfinite(price))
        return nonFiniteText(price);
    return formatDecimal(price, priceDecimals(price), false, QLatin1Char(' '));
}

QString fmtNum(double quantity) {
    if (isWholeInt64(quantity))
        return QString::number(qint64(quantity) == 0 ? 0 : qint64(quantity));
    if (!std::isfinite(quantity))
        return nonFiniteText(quantity);
    return formatDecimal(quantity, 3, true, QChar(0x00A0));
}

QString dateText(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QString printable(const QString& text) {
    QString shown = text;
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char('?');
        }
    }
    return shown;
}

} // namespace DisplayText
