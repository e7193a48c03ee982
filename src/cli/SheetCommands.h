#pragma once

// The TORG-12 note and XLSX workbook commands.

#include <QStringList>

namespace SheetCommands {

// "--render-torg12" number out.pdf
int renderTorg12(const QStringList& args, qsizetype index);
// "--xlsx" kind out.xlsx [number…]
int xlsx(const QStringList& args, qsizetype index);

} // namespace SheetCommands
