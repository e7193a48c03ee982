#pragma once

// The unified TORG-12 consignment note of one invoice, landscape A4, laid out in points.

#include "documents/DrawingKit.h"
#include "model/Counterparty.h"
#include "model/Invoice.h"
#include "model/Organization.h"
#include "model/Settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace Torg12PDF {

inline constexpr double kPageWidth = 841.89;
inline constexpr double kPageHeight = 595.28;

// The sixteen column edges of the goods table.
inline constexpr std::array<double, 16> tx{33.1,  57.6,  208.8, 260.6, 301.4, 333.6, 366.2, 396.0,
                                           434.9, 469.9, 514.1, 571.7, 635.5, 684.5, 741.6, 806.4};

// The note and the texts it cut; no PDF when none could be made. `torg` absent: the invoice's own
// number, date and automatic basis and the form's defaults (the invoice's stored TORG-12 data is not
// read).
InvoicePDF::DrawnDocument render(const Invoice& invoice, const Organization& org,
                                 const std::optional<Counterparty>& cp, const AppSettings& st,
                                 const std::optional<Torg12Data>& torg);

struct LineParts {
    double noTax = 0.0;
    double vat = 0.0;
    double withTax = 0.0;
    bool operator==(const LineParts&) const = default;
};

// A line amount (already in kopecks) split by the rate: VAT on top or included.
LineParts lineParts(double amount, VatRate rate);
// The parts of every line of the invoice, each split by lineParts, with the kopecks the per-line
// rounding leaves over spread one per line (spreadKopecks): the columns then add up to the invoice's
// own subtotal, VAT and total, no line moves by more than a kopeck, and noTax + vat = withTax.
QList<LineParts> noteLineParts(const Invoice& invoice);
// `rounded` moved by at most one kopeck each so that it sums to `target`: the kopecks go to the
// entries whose rounding lost most against `exact` (all in kopecks), or come back from those that
// gained most; equal remainders to the earlier entry.
QList<long long> spreadKopecks(const QList<double>& exact, QList<long long> rounded, long long target);
// The rate as the note's VAT column prints it.
QString rateText(VatRate rate);
// The requisites of a party in one text.
QString orgLine(const Organization& org);
QString cpLine(const Counterparty& cp);
// The text trimmed when that is not empty, else the fallback as given.
QString tval(const std::optional<QString>& text, const QString& fallback);
// A whole number within 64 bits in words when `flag` is set; else empty.
QString wordBelow(double number, bool flag);
// A mass or count typed into an extra column, read as a number ("2,5" reads 2.5).
std::optional<double> readExtraNumber(const QString& text);

} // namespace Torg12PDF
