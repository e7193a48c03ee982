#pragma once

// Short texts that several documents print alike.

#include "model/Enums.h"

#include <QString>
#include <QStringList>

namespace DocumentText {

// "ИНН …" and "КПП …", each only when its value is not empty.
QStringList innKppParts(const QString& inn, const QString& kpp);

// The rate's percentage, on top or included alike ("20%"); "0%" for a 0% rate and for no VAT.
QString vatPercent(VatRate rate);

} // namespace DocumentText
