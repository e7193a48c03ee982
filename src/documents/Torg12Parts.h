#pragma once

// The stages of one TORG-12 rendering: the header block of page 1, the goods table with its page
// breaks and totals, and the closing block.

#include "documents/Torg12Form.h"
#include "documents/Torg12PDF.h"

namespace Torg12PDF {

// Values derived from the inputs before drawing.
struct NoteValues {
    QString number;
    QString dateText; // 5.03.2025
    QString dayText;  // "5"
    QString monthText;
    QString yearText; // 2025 года
    QString basis;
    QString consignee; // also the payer
};

NoteValues noteValues(const Invoice& invoice, const std::optional<Counterparty>& cp,
                      const std::optional<Torg12Data>& torg);

void drawHeader(const Form& form, const Organization& org, const std::optional<Counterparty>& cp,
                const std::optional<Torg12Data>& torg, const NoteValues& values);

// The goods table across pages: the running top `y` and the page number.
class GoodsTable {
public:
    static constexpr double kHeaderTop = 242.9;
    static constexpr double kFirstRowTop = 300.5;
    static constexpr double kUsableBottom = 572.6028346456;

    GoodsTable(Form& form, InvoicePDF::PdfCanvas& canvas, VatRate rate);

    double y() const { return m_y; }
    int page() const { return m_page; }

    void drawTableHeader(double top) const;
    void totalsRow(const QString& label, double qty, const LineParts& sums, bool bold);
    // Ends the page and begins a continuation page with its number and the table header.
    void newPage();
    // Draws every line with page breaks and both totals rows; returns the note's amount with VAT.
    double drawLines(const Invoice& invoice, const std::optional<Torg12Data>& torg);

private:
    void drawRow(int position, const InvoiceLine& line, const LineParts& parts, const Torg12LineExtra* extra,
                 double height);

    Form& m_form;
    InvoicePDF::PdfCanvas& m_canvas;
    VatRate m_rate;
    double m_y = kFirstRowTop;
    int m_page = 1;
};

// Writes "Страница n" at the top right of the current page.
void drawPageNumber(const Form& form, int page);

// Places the closing block after the totals (on a page of its own when it does not fit) and draws it.
void drawClosing(Form& form, InvoicePDF::PdfCanvas& canvas, const GoodsTable& goods, const Invoice& invoice,
                 const Organization& org, const AppSettings& st, const std::optional<Torg12Data>& torg,
                 const NoteValues& values, double amountWithTax);

} // namespace Torg12PDF
