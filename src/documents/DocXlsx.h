#pragma once

// Invoices and their TORG-12 notes as spreadsheet sheets, one sheet per invoice.

#include "documents/DocumentError.h"
#include "documents/Xlsx.h"
#include "model/Result.h"
#include "model/AppData.h"

#include <QList>
#include <QString>

enum class DocKind { Invoice, Waybill };

namespace DocXlsx {

inline constexpr int kMaxSheetName = 31;

Xlsx::Sheet sheet(const Invoice& invoice, DocKind kind, const AppData& data);
// Ordered by date, equal dates by cmpNumbers of the numbers; names unique and spreadsheet-safe.
QList<Xlsx::Sheet> sheets(const QList<Invoice>& invoices, DocKind kind, const AppData& data);

// A name every spreadsheet reader accepts: the characters : \ / ? * [ ] and an apostrophe at
// either end replaced, at most 31 characters.
QString safeSheetName(const QString& name);
// Names made unique (letter case ignored, as readers compare them), each within 31 characters.
QStringList uniqueSheetNames(const QStringList& names);

// The file name offered when saving; empty for no invoices. Never holds "/" or control characters.
QString suggestedFileName(const QList<Invoice>& invoices, DocKind kind);

// Builds the sheets and writes the workbook to `path`; returns the number of sheets, 0 for no
// invoices (nothing is written).
Result<int, DocumentError> exportTo(const QList<Invoice>& invoices, DocKind kind, const AppData& data,
                                    const QString& path);

} // namespace DocXlsx
