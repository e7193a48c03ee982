#pragma once

// Small builders of outside files for the importer tests.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <ostream>

// The Windows-1251 bytes of a text made only of characters the code page has.
QByteArray cp1251(const QString& text);
// Writes a zip archive holding the given members, stored as they are.
void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& members);
// Writes a workbook with openpyxl from a Python expression of rows (cells as Python literals,
// None for an empty cell), starting at the given cell; returns false when Python fails.
bool writeWorkbook(const QString& path, const QString& rowsLiteral,
                   const QString& origin = QStringLiteral("A1"));

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
