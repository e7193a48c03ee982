#pragma once

// Blocks of the invoice body shared between its source files.

#include "documents/InvoicePDF.h"

namespace InvoicePDF::Parts {

inline constexpr Color kGridGrey = Color::white(0.35);
inline constexpr double kGridLine = 0.7;

// Footer, new page and the continuation title "Счёт № … — продолжение" at 15 mm.
void continuationPage(PdfCanvas& canvas, const Invoice& invoice, const AppSettings& settings);

// The lines table from y down, breaking pages itself; returns the bottom of the last row
// (or of the header when there are no lines).
double drawLinesTable(PdfCanvas& canvas, const Invoice& invoice, const AppSettings& settings,
                      const TableColumns& columns, double y);

// Summary, amount in words and totals from y0; returns the top of the signature block.
double drawSummaryAndTotals(cairo_t* cr, const Invoice& invoice, const AppSettings& settings, double y0);

// The signature lines at ySig; returns the stamp and signature points.
Anchor drawSignatures(cairo_t* cr, const Organization& org, double ySig);

// The fine print from y down; `beforeFirstBreak` runs once just before it leaves the page.
void drawFinePrint(PdfCanvas& canvas, const Invoice& invoice, const AppSettings& settings, double y,
                   const std::function<void()>& beforeFirstBreak);

} // namespace InvoicePDF::Parts
