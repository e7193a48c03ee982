#pragma once

// File names the invoice editor makes from invoice numbers and counterparty names.

#include <QString>

class Store;
struct Invoice;

namespace InvoiceFileNames {

inline constexpr int kMaxNameLength = 120;

// One plain name for any folder: no "/", NUL or control characters, no leading dot, at most
// kMaxNameLength characters with the extension kept; an empty stem becomes "Счёт".
QString safeComponent(const QString& name);

// The invoice's PDF name made safe; "Счёт.pdf" when the invoice is missing.
QString pdfName(const Store& store, const Invoice* invoice);

// The invoice's name in a printer's queue: "Счёт 12 — ООО «Ромашка»"; "Счёт" when it is missing.
QString jobTitle(const Store& store, const Invoice* invoice);

} // namespace InvoiceFileNames
