/*
 * Turns each invoice into one worksheet, either as an invoice or as a delivery note, and writes
 * the sheets as one workbook. The export sorts the invoices, builds each sheet from heading rows
 * and a six-column table, makes the names fit for a workbook, and only then writes the file.
 * Sheets built singly keep a raw name; cleaning and uniqueness are applied to the whole list.
 * Amounts are stored as numbers with a style, not as text.
 */
#include "documents/DocXlsx.h"

#include "documents/DocumentData.h"
#include "documents/DocumentNumbers.h"
#include "documents/DocumentText.h"
#include "documents/SheetMetrics.h"
#include "model/FileNames.h"
#include "model/DisplayText.h"
#include "model/Money.h"

#include <QSet>

#include <algorithm>

namespace DocXlsx {
namespace {

using DisplayText::dateText;
using Xlsx::NumberCell;
using Xlsx::Row;
using Xlsx::Style;
using Xlsx::TextCell;

// The brackets appear only when there is a tax number to put in them.
QString requisites(const Organization& org) {
    const QStringList parts = DocumentText::innKppParts(org.inn, org.kpp);
    return parts.isEmpty() ? org.name
                           : org.name + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
}

QString buyerText(const std::optional<Counterparty>& cp) {
    if (!cp)
        return QStringLiteral("—");
    return cp->inn.isEmpty() ? cp->name : cp->name + QStringLiteral(" (ИНН ") + cp->inn + u')';
}

struct Heading {
    QString number;
    QDateTime date;
};

// A note takes its own number and date, each falling back separately: with a date but no number it
// shows the invoice's number beside the note's date.
Heading heading(const Invoice& invoice, DocKind kind) {
    if (kind == DocKind::Invoice || !invoice.torg12)
        return {invoice.number, invoice.date};
    const Torg12Data& torg = *invoice.torg12;
    return {torg.number.isEmpty() ? invoice.number : torg.number, torg.date.value_or(invoice.date)};
}

Row textRow(const QString& text, Style style) {
    return Row{TextCell{text, style}};
}

// The title has to stay the first row and the texts that wrap must follow it, because the sheet
// merges each heading row from the second one on.
QList<Row> headRows(const Invoice& invoice, DocKind kind, const AppData& data) {
    const Heading head = heading(invoice, kind);
    const QString seller = requisites(data.organizationFor(invoice.organizationId));
    const QString buyer = buyerText(DocumentData::buyerOf(data, invoice));
    const QString when = QStringLiteral(" от ") + DisplayText::dateText(head.date);
    if (kind == DocKind::Invoice) {
        QList<Row> rows{textRow(QStringLiteral("СЧЁТ НА ОПЛАТУ № ") + head.number + when, Style::Bold),
                        textRow(QStringLiteral("Продавец: ") + seller, Style::Wrapped),
                        textRow(QStringLiteral("Покупатель: ") + buyer, Style::Wrapped)};
        if (!invoice.note.isEmpty())
            rows << textRow(QStringLiteral("Основание: ") + invoice.note, Style::Wrapped);
        return rows;
    }
    // A basis entered for the note wins over the one derived from the invoice.
    const bool ownBasis = invoice.torg12 && !invoice.torg12->basis.isEmpty();
    return {textRow(QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ № ") + head.number + when, Style::Bold),
            textRow(QStringLiteral("Грузоотправитель: ") + seller, Style::Wrapped),
            textRow(QStringLiteral("Грузополучатель: ") + buyer, Style::Wrapped),
            textRow(QStringLiteral("Основание: ") +
                        (ownBasis ? invoice.torg12->basis : invoice.torg12AutoBasis()),
                    Style::Wrapped)};
}

// Money cells hold whole kopecks: a sum of rounded line amounts may carry a binary tail
// (3074.9700000000003) that a formula comparing the cell with the printed amount would trip over.
NumberCell moneyCell(double amount, Style style = Style::Money) {
    return NumberCell{roundKopecks(amount), style};
}

Row totalRow(const QString& label, double amount, Style labelStyle, Style amountStyle) {
    // The label stands in column A and four empty cells fill B to E, which puts the amount in F
    // under the line amounts.
    const TextCell empty{};
    return Row{TextCell{label, labelStyle}, empty, empty, empty, empty, moneyCell(amount, amountStyle)};
}

QList<Row> tableRows(const Invoice& invoice, const AppData& data) {
    const QString sign = currencySymbol(data.settings.currency);
    // Starts with an empty row that parts the table from the heading.
    QList<Row> rows{Row{}};
    Row header;
    for (const QString& caption :
         {QStringLiteral("№"), QStringLiteral("Наименование"), QStringLiteral("Ед."),
          QStringLiteral("Кол-во"), QStringLiteral("Цена, ") + sign, QStringLiteral("Сумма, ") + sign})
        header << TextCell{caption, Style::Header};
    rows << header;
    for (qsizetype i = 0; i < invoice.lines.size(); ++i) {
        const InvoiceLine& line = invoice.lines[i];
        // A price with fractions of a kopeck shows them, so that quantity x price gives the amount.
        const Style priceStyle = DisplayText::priceDecimals(line.price) > 2 ? Style::Price : Style::Money;
        // The six cells follow the order of the captions above. The price is stored unrounded and
        // only the amount is rounded to kopecks.
        rows << Row{NumberCell{double(i + 1)}, TextCell{line.name, Style::Wrapped}, TextCell{line.unit},
                    NumberCell{line.qty},      NumberCell{line.price, priceStyle},  moneyCell(line.amount())};
    }
    // «Итого» sums the «Сумма» column above it, as on the printed invoice.
    rows << Row{}
         << totalRow(QStringLiteral("Итого:"), DocumentText::linesTotal(invoice), Style::Normal,
                     Style::Money);
    // Without VAT the row is left out. Otherwise the label tells tax already contained in the
    // prices from tax named separately.
    if (invoice.vatRate != VatRate::None) {
        const QString label = includedInSum(invoice.vatRate)
                                  ? DocumentText::includedVatLabel(invoice.vatRate)
                                  : QStringLiteral("НДС ") + toText(invoice.vatRate);
        rows << totalRow(label + u':', invoice.vatAmount(), Style::Normal, Style::Money);
    }
    rows << totalRow(QStringLiteral("Всего к оплате:"), invoice.total(), Style::Bold, Style::BoldMoney);
    return rows;
}

// The result may be too long or hold characters that a sheet name forbids, such as a slash in the
// number; it is cleaned later.
QString sheetName(const Invoice& invoice, DocKind kind) {
    const Heading head = heading(invoice, kind);
    const QString prefix = kind == DocKind::Invoice ? QStringLiteral("Счёт ") : QStringLiteral("ТОРГ-12 ");
    return prefix + head.number + u' ' + DisplayText::dateText(head.date);
}

// Cuts to `length` UTF-16 units without splitting a surrogate pair.
QString cut(const QString& text, qsizetype length) {
    if (text.size() <= length)
        return text;
    // A cut at 31 that falls inside a pair leaves 30 units, since half a pair is not a valid
    // character.
    if (length > 0 && text[length - 1].isHighSurrogate())
        --length;
    return text.left(length);
}

// The least widths of columns A to F; a number wider than its column widens it.
const QMap<int, double> kColumnWidths{{1, 5}, {2, 58}, {3, 7}, {4, 9}, {5, 12}, {6, 14}};

// The seven characters that Excel refuses in a sheet name.
bool isForbiddenInSheetName(QChar c) {
    return QStringLiteral(":\\/?*[]").contains(c);
}

} // namespace

Xlsx::Sheet sheet(const Invoice& invoice, DocKind kind, const AppData& data) {
    Xlsx::Sheet result;
    result.name = sheetName(invoice, kind);
    const QList<Row> head = headRows(invoice, kind, data);
    result.rows = head + tableRows(invoice, data);
    // Widths come before heights and merges before both uses of the finished layout: how many
    // lines a wrapped text takes depends on the width it is given.
    result.columnWidths = SheetMetrics::widthsFittingNumbers(result.rows, kColumnWidths);
    // The parties and the basis wrap across the table: a long name neither runs past it nor
    // shrinks the printed page.
    for (int row = 2; row <= head.size(); ++row)
        result.merged << Xlsx::CellRange{row, 1, row, int(kColumnWidths.size())};
    result.rowHeights = SheetMetrics::rowHeightsFitting(result);
    // The invoice prints upright like its PDF, the note lying like the TORG-12 form.
    result.pageSetup = Xlsx::PageSetup{kind == DocKind::Waybill};
    return result;
}

QString safeSheetName(const QString& name) {
    QString safe = name;
    // One character replaces one, so the length does not change before the cut.
    for (QChar& c : safe) {
        if (isForbiddenInSheetName(c))
            c = u'_';
    }
    safe = cut(safe, kMaxSheetName);
    // Cutting may bring an inner apostrophe to the end, so the ends are checked after it.
    if (safe.startsWith(u'\''))
        safe[0] = u'_';
    if (safe.endsWith(u'\''))
        safe[safe.size() - 1] = u'_';
    return safe;
}

// Names are compared without regard to case, as Excel does. Three sheets called "Счёт 7" become
// "Счёт 7", "Счёт 7 (2)" and "Счёт 7 (3)".
QStringList uniqueSheetNames(const QStringList& names) {
    QSet<QString> taken;
    QStringList result;
    for (const QString& original : names) {
        QString name = safeSheetName(original);
        for (int k = 2; taken.contains(name.toCaseFolded()); ++k) {
            const QString suffix = QStringLiteral(" (%1)").arg(k);
            // The base is shortened by the suffix's length, so the counter survives the limit:
            // with 31 units allowed, " (2)" leaves 27 for the name. Each attempt starts from the
            // original, so suffixes do not pile up.
            name = safeSheetName(cut(safeSheetName(original), kMaxSheetName - suffix.size()) + suffix);
        }
        taken.insert(name.toCaseFolded());
        result << name;
    }
    return result;
}

QList<Xlsx::Sheet> sheets(const QList<Invoice>& invoices, DocKind kind, const AppData& data) {
    QList<Invoice> ordered = invoices;
    // Order is by date, then by document number; invoices equal in both keep the caller's order.
    // Sorting comes before naming, so the earlier of two equal names stays without a counter.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Invoice& a, const Invoice& b) {
        if (a.date != b.date)
            return a.date < b.date;
        return DocumentNumbers::cmpNumbers(a.number, b.number) < 0;
    });
    QList<Xlsx::Sheet> result;
    QStringList names;
    for (const Invoice& invoice : ordered) {
        result << sheet(invoice, kind, data);
        names << result.last().name;
    }
    names = uniqueSheetNames(names);
    // Names and sheets were filled in step, so the same index belongs to the same invoice.
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i].name = names[i];
    return result;
}

QString suggestedFileName(const QList<Invoice>& invoices, DocKind kind) {
    if (invoices.isEmpty())
        return {};
    // A single document is named by the invoice's number and date, for a note as well.
    if (invoices.size() == 1) {
        const Invoice& invoice = invoices.first();
        const QString word = kind == DocKind::Invoice ? QStringLiteral("Счёт") : QStringLiteral("ТОРГ-12");
        return fileSafeName(word + u' ' + invoice.number + QStringLiteral(" от ") +
                            DisplayText::dateText(invoice.date) + QStringLiteral(".xlsx"));
    }
    // The list need not be sorted, as the earliest and latest dates are searched for. The result
    // is dereferenced below, which relies on the empty list having been turned away above.
    const auto [first, last] =
        std::minmax_element(invoices.cbegin(), invoices.cend(),
                            [](const Invoice& a, const Invoice& b) { return a.date < b.date; });
    const QString word = kind == DocKind::Invoice ? QStringLiteral("Счета") : QStringLiteral("Накладные");
    return fileSafeName(word + u' ' + QString::number(invoices.size()) + u' ' +
                        DisplayText::dateText(first->date) + u'_' + DisplayText::dateText(last->date) +
                        QStringLiteral(".xlsx"));
}

Result<int, DocumentError> exportTo(const QList<Invoice>& invoices, DocKind kind, const AppData& data,
                                    const QString& path) {
    // Nothing to export counts as success with zero sheets, and no file is created.
    if (invoices.isEmpty())
        return 0;
    // All sheets are complete before the writer is called, and its error is passed on unchanged.
    const QList<Xlsx::Sheet> built = sheets(invoices, kind, data);
    if (const Result<Ok, DocumentError> written = Xlsx::write(built, path); !written)
        return written.error();
    return int(built.size());
}

} // namespace DocXlsx
