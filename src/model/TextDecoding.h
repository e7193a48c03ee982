#pragma once

// Decoding of outside text files: strict UTF-8, else Windows-1251.

#include <QByteArray>
#include <QString>

#include <optional>

namespace TextDecoding {

// Absent when the bytes are not valid UTF-8. A leading byte-order mark is dropped.
std::optional<QString> utf8(const QByteArray& bytes);
// Absent when a byte has no character in the code page (only 0x98).
std::optional<QString> windows1251(QByteArray::const_iterator begin, QByteArray::const_iterator end);
std::optional<QString> windows1251(const QByteArray& bytes);
// UTF-8 when valid, else Windows-1251; absent when neither decodes.
std::optional<QString> utf8OrWindows1251(const QByteArray& bytes);

// Trims every Unicode space separator (the no-break space included) and the tab, not line breaks.
QString trimSpacesAndTabs(const QString& text);
QStringView trimSpacesAndTabs(QStringView text);

} // namespace TextDecoding
