#pragma once

// Prints workbooks as a user does in LibreOffice Calc: headless, with the page set-up the sheets
// carry, into a PDF read back through poppler.

#include <QByteArray>
#include <QString>

// The PDF LibreOffice prints of the workbook, every sheet in turn. Runs soffice with a profile of its
// own under `folder` and an English locale (numbers read "1,234.50"). Fails the test and returns an
// empty array when LibreOffice cannot.
QByteArray printedByLibreOffice(const QString& workbookPath, const QString& folder);
