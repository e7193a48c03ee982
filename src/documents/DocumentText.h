#pragma once

// Short texts that several documents print alike.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace DocumentText {

// The date as "dd.MM.yyyy" in local time.
QString dateText(const QDateTime& date);

// "ИНН …" and "КПП …", each only when its value is not empty.
QStringList innKppParts(const QString& inn, const QString& kpp);

} // namespace DocumentText
