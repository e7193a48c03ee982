#include "documents/DocumentText.h"

namespace DocumentText {

QString dateText(const QDateTime& date) {
    return date.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
}

QStringList innKppParts(const QString& inn, const QString& kpp) {
    QStringList parts;
    if (!inn.isEmpty())
        parts << QStringLiteral("ИНН ") + inn;
    if (!kpp.isEmpty())
        parts << QStringLiteral("КПП ") + kpp;
    return parts;
}

} // namespace DocumentText
