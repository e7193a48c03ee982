#pragma once

// Saving invoices or their TORG-12 notes as a workbook chosen in a save panel.

#include "documents/DocXlsx.h"

#include <QList>

class QWidget;

namespace XlsxExportPanel {

// Asks for the file (a safe name made from the numbers and dates), writes one sheet per invoice and
// shows the folder; a failure is reported in an alert. Returns the number of sheets written, 0 for
// no invoices (no panel), a cancel or a failure.
int run(QWidget* parent, const QList<Invoice>& invoices, DocKind kind);

} // namespace XlsxExportPanel
