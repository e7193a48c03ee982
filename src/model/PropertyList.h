#pragma once

// XML property lists (format 1.0) as QVariant values: string, integer, real, boolean, date
// (QDateTime), data (QByteArray), array (QVariantList) and dict (QVariantMap).

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace PropertyList {

// The XML text of the value; absent when the value, or anything inside it, has no property-list type.
std::optional<QByteArray> write(const QVariant& value);

// The value held by the document; absent, with the reason in `error` when given, on malformed input.
std::optional<QVariant> read(const QByteArray& xml, QString* error = nullptr);

} // namespace PropertyList
