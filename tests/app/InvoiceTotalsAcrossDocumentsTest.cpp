// One invoice, one «Итого»: the printed invoice, both workbooks and the editor's totals line name the
// same three amounts.

#include "app/invoices/InvoiceEditorTexts.h"
#include "documents/DocXlsx.h"
#include "documents/InvoicePDF.h"
#include "documents/Xlsx.h"

#include "documents/DocumentSamples.h"
#include "documents/PdfReadBack.h"
#include "documents/XlsxReadBack.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Kept as texts, so two documents agree when they print the same characters. The defaulted
// comparison covers all three fields.
struct Totals {
    QString sum;   // «Итого»
    QString vat;   // «В том числе НДС 20%»
    QString total; // «К оплате» / «Всего к оплате»
    bool operator==(const Totals&) const = default;
};

// GoogleTest finds this by the argument's namespace, so a failed comparison prints the three
// amounts and not the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Totals& t) {
    return out << t.sum.toStdString() << " / " << t.vat.toStdString() << " / " << t.total.toStdString();
}

// The words printed right of `label` on its line, joined by spaces.
QString valueRightOf(const PdfReadBack& pdf, const QString& label) {
    // The label is found by its last word, "20%:" for "В том числе НДС 20%:", because the PDF is
    // read back word by word.
    const QStringList parts = label.split(u' ');
    QList<PdfWord> starts = pdf.find(parts.last());
    if (starts.isEmpty())
        return QStringLiteral("(no %1)").arg(label);
    // Where the word occurs more than once, the last one in the document's word order is taken.
    const PdfWord end = starts.last();
    QList<PdfWord> right;
    for (const PdfWord& word : pdf.words) {
        // Words belong to the line when they are on the same page, their vertical centres differ
        // by less than 2 units and they begin past the label's right edge.
        if (word.page == end.page && std::abs(word.box.center().y() - end.box.center().y()) < 2 &&
            word.box.left() > end.box.right())
            right << word;
    }
    // The words come in the document's order, not by position. Sorted by left edge, "2" and
    // "260,73" join into "2 260,73".
    std::sort(right.begin(), right.end(),
              [](const PdfWord& a, const PdfWord& b) { return a.box.left() < b.box.left(); });
    QStringList texts;
    for (const PdfWord& word : right)
        texts << word.text;
    return texts.join(u' ');
}

// Column F of the row whose column A holds `label`, as the money text it stands for.
QString amountBeside(const QJsonObject& cells, const QString& label) {
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (it.key().startsWith(u'A') && it.value().toObject().value(QStringLiteral("v")).toString() == label) {
            // The row number is what follows the column letter: a label in A12 leads to F12.
            const QString f = u'F' + it.key().mid(1);
            if (!cells.contains(f))
                return QStringLiteral("(empty)");
            // A stored number is written with a point and two decimals, as "2260.73". A cell
            // holding text converts to 0, so it reads "0.00" and fails the comparison.
            return QString::number(cells.value(f).toObject().value(QStringLiteral("v")).toDouble(), 'f', 2);
        }
    }
    return QStringLiteral("(no %1)").arg(label);
}

} // namespace

TEST(InvoiceTotalsAcrossDocumentsTest, VatIncludedInvoiceSaysTheSameTotalsEverywhere) {
    AppData data;
    data.organizations = {DocumentSamples::company()};
    data.defaultOrganizationId = data.organizations.first().id;
    data.counterparties = {DocumentSamples::buyer()};
    Invoice invoice = DocumentSamples::stressInvoice13();
    invoice.organizationId = data.organizations.first().id;
    invoice.counterpartyId = data.counterparties.first().id;
    // The lines sum to the total; without the VAT they make 1 883,94.
    ASSERT_DOUBLE_EQ(invoice.total(), 2260.73);
    ASSERT_DOUBLE_EQ(invoice.subtotal(), 1883.94);
    const Totals expected{QStringLiteral("2 260,73"), QStringLiteral("376,79"), QStringLiteral("2 260,73")};

    const PdfReadBack pdf = readPdf(
        InvoicePDF::render(invoice, data.organizations.first(), data.settings, data.counterparties.first()).pdf);
    EXPECT_EQ((Totals{valueRightOf(pdf, QStringLiteral("Итого:")),
                      valueRightOf(pdf, QStringLiteral("В том числе НДС 20%:")),
                      valueRightOf(pdf, QStringLiteral("К оплате:"))}),
              expected);

    // The same three amounts as above, in the form amountBeside gives them: cells hold plain
    // numbers without grouping.
    const Totals expectedCells{QStringLiteral("2260.73"), QStringLiteral("376.79"), QStringLiteral("2260.73")};
    for (DocKind kind : {DocKind::Invoice, DocKind::Waybill}) {
        SCOPED_TRACE(kind == DocKind::Invoice ? "invoice workbook" : "TORG-12 workbook");
        // A new directory for each kind, so the second workbook cannot be mistaken for the first.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.xlsx"));
        ASSERT_TRUE(Xlsx::write(DocXlsx::sheets({invoice}, kind, data), path));
        const QJsonArray book = readWorkbook(path);
        ASSERT_EQ(book.size(), 1);
        const QJsonObject cells = book.first().toObject().value(QStringLiteral("cells")).toObject();
        EXPECT_EQ((Totals{amountBeside(cells, QStringLiteral("Итого:")),
                          amountBeside(cells, QStringLiteral("В том числе НДС 20%:")),
                          amountBeside(cells, QStringLiteral("Всего к оплате:"))}),
                  expectedCells);
    }

    // The editor puts all three amounts in one string, so its labels, spacing and currency sign
    // are compared too.
    EXPECT_EQ(InvoiceEditorTexts::totals(invoice, Currency::Rub),
              QStringLiteral("Итого: 2 260,73 ₽   В том числе НДС 20%: 376,79 ₽   К оплате: 2 260,73 ₽"));
}
