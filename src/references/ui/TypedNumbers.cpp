#include "references/ui/TypedNumbers.h"

#include <QRegularExpression>

#include <cmath>

namespace TypedNumbers {

std::optional<double> readDecimal(const QString& text) {
    static const QRegularExpression decimal(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)")));
    if (!decimal.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    // "1e999" matches the pattern but overflows a double, and is refused here.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace TypedNumbers
