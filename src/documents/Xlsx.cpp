/*
 * Builds an XLSX workbook in memory and can write it to disk. write calls package, which has
 * packageParts turn the sheets into named XML parts and adds them to a ZIP archive; each sheet's
 * XML comes from sheetXml, row by row and cell by cell. The parts refer to one another by sheet
 * number, relationship id and style index, so the builders must agree on these. Failures travel
 * back as DocumentError values, and the first one ends the work.
 */
#include "documents/Xlsx.h"

#include "model/DurableFile.h"
#include "model/Zip.h"

#include <charconv>
#include <cmath>

namespace Xlsx {
namespace {

// The declared encoding holds because packageParts converts each part with toUtf8.
const QString kDeclaration =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
const QString kMainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString kOfficeRel =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Names the content type of each part. The .rels parts are covered by the default for their
// extension, while the workbook, sheets and styles need an override whose path matches the name
// given in packageParts.
QString contentTypesXml(qsizetype sheetCount) {
    QString xml =
        kDeclaration +
        QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
    for (qsizetype i = 1; i <= sheetCount; ++i) {
        xml += QStringLiteral("<Override PartName=\"/xl/worksheets/sheet%1.xml\" ContentType=\"application/"
                              "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")
                   .arg(i);
    }
    xml += QStringLiteral("<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                          "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/></Types>");
    return xml;
}

// A reader starts from this part: it points to the workbook, from which the sheets and styles are
// found.
QString packageRelsXml() {
    return kDeclaration + QStringLiteral("<Relationships xmlns=\"") + kRelNs +
           QStringLiteral("\"><Relationship Id=\"rId1\" Type=\"") + kOfficeRel +
           QStringLiteral("/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
}

QString workbookXml(const QList<Sheet>& sheets) {
    QString xml = kDeclaration + QStringLiteral("<workbook xmlns=\"") + kMainNs +
                  QStringLiteral("\" xmlns:r=\"") + kOfficeRel + QStringLiteral("\"><sheets>");
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // Sheet i refers to rId i, which workbookRelsXml must define. Both values go into one arg
        // call, which substitutes in a single pass, so a sheet name containing "%2" is left as it
        // is.
        xml += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                   .arg(xmlEscape(sheets[i].name), QString::number(i + 1));
    }
    return xml + QStringLiteral("</sheets></workbook>");
}

QString workbookRelsXml(qsizetype sheetCount) {
    QString xml = kDeclaration + QStringLiteral("<Relationships xmlns=\"") + kRelNs + QStringLiteral("\">");
    for (qsizetype i = 1; i <= sheetCount; ++i) {
        xml += QStringLiteral(
                   "<Relationship Id=\"rId%1\" Type=\"%2/worksheet\" Target=\"worksheets/sheet%1.xml\"/>")
                   .arg(i)
                   .arg(kOfficeRel);
    }
    // The styles take the first id after the sheets, rId4 for three sheets, so they can't collide
    // with a sheet's id.
    xml += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2/styles\" Target=\"styles.xml\"/>")
               .arg(sheetCount + 1)
               .arg(kOfficeRel);
    return xml + QStringLiteral("</Relationships>");
}

// The position of an entry in cellXfs is the number that styleAttribute writes into a cell, so
// entries can't be reordered or inserted without changing the Style enum to match. Custom number
// formats start at 164 because lower ids belong to built-in formats, and the first two fills are
// the ones spreadsheet programs reserve. The count attributes have to follow any change in their
// lists.
QString stylesXml() {
    return kDeclaration + QStringLiteral("<styleSheet xmlns=\"") + kMainNs +
           QStringLiteral(
               "\">"
               "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\"/>"
               "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00##\"/></numFmts>"
               "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
               "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
               "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
               "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
               "<borders count=\"1\"><border/></borders>"
               "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
               "borderId=\"0\"/></cellStyleXfs>"
               "<cellXfs count=\"7\">"
               "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
               "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
               "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
               "applyNumberFormat=\"1\"/>"
               "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
               "applyNumberFormat=\"1\" applyFont=\"1\"/>"
               "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
               "applyAlignment=\"1\"><alignment horizontal=\"center\"/></xf>"
               "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
               "applyNumberFormat=\"1\"/>"
               "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyAlignment=\"1\">"
               "<alignment wrapText=\"1\"/></xf>"
               "</cellXfs>"
               "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
               "</cellStyles></styleSheet>");
}

QString styleAttribute(Style style) {
    // A cell without the attribute takes entry 0 of cellXfs, so the normal style needs none.
    return style == Style::Normal ? QString() : QStringLiteral(" s=\"%1\"").arg(int(style));
}

QString cellXml(const Cell& cell, const QString& reference) {
    if (const auto* text = std::get_if<TextCell>(&cell)) {
        // An empty text cell is left out along with its style. Its neighbours don't shift, because
        // each written cell carries its own reference.
        if (text->text.isEmpty())
            return {};
        // The text is stored inside the cell, so the package needs no shared strings part. Leading
        // and trailing spaces survive through xml:space. The single arg call with all three values
        // keeps a "%1" typed by the user from being replaced.
        return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"%2><is><t xml:space=\"preserve\">%3</t></is></c>")
            .arg(reference, styleAttribute(text->style), xmlEscape(text->text));
    }
    const NumberCell& number = std::get<NumberCell>(cell);
    // A spreadsheet has no text for infinity or not-a-number; such a cell is left out.
    if (!std::isfinite(number.value))
        return {};
    return QStringLiteral("<c r=\"%1\"%2><v>%3</v></c>")
        .arg(reference, styleAttribute(number.style), numberText(number.value));
}

// Keys are column numbers from 1, and the map yields them in ascending order, as the col elements
// should appear. Unusable entries are skipped; if none remain the cols element is omitted, since
// the format doesn't allow it to be empty.
QString colsXml(const QMap<int, double>& widths) {
    QString xml;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
        if (it.key() < 1 || !std::isfinite(it.value()))
            continue;
        xml += QStringLiteral("<col min=\"%1\" max=\"%1\" width=\"%2\" customWidth=\"1\"/>")
                   .arg(it.key())
                   .arg(numberText(it.value()));
    }
    return xml.isEmpty() ? xml : QStringLiteral("<cols>") + xml + QStringLiteral("</cols>");
}

QString rowStart(int row, const QMap<int, double>& heights) {
    const auto height = heights.constFind(row);
    // A row without a usable height, including zero or a negative one, gets a plain tag and the
    // default height. Heights are looked up by row number from 1, not by list index.
    if (height == heights.cend() || !std::isfinite(*height) || *height <= 0)
        return QStringLiteral("<row r=\"%1\">").arg(row);
    return QStringLiteral("<row r=\"%1\" ht=\"%2\" customHeight=\"1\">").arg(row).arg(numberText(*height));
}

QString mergedXml(const QList<CellRange>& ranges) {
    // The element must hold at least one range, so an empty list writes nothing.
    if (ranges.isEmpty())
        return {};
    QString xml = QStringLiteral("<mergeCells count=\"%1\">").arg(ranges.size());
    for (const CellRange& range : ranges) {
        // Columns 1 to 3 and rows 1 to 2 give "A1:C2".
        xml += QStringLiteral("<mergeCell ref=\"%1%2:%3%4\"/>")
                   .arg(colName(range.firstColumn))
                   .arg(range.firstRow)
                   .arg(colName(range.lastColumn))
                   .arg(range.lastRow);
    }
    return xml + QStringLiteral("</mergeCells>");
}

// One file of the archive: its path inside the ZIP and its bytes.
struct Part {
    QString name;
    QByteArray data;
};

QList<Part> packageParts(const QList<Sheet>& sheets) {
    QList<Part> parts{
        {QStringLiteral("[Content_Types].xml"), contentTypesXml(sheets.size()).toUtf8()},
        {QStringLiteral("_rels/.rels"), packageRelsXml().toUtf8()},
        {QStringLiteral("xl/workbook.xml"), workbookXml(sheets).toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRelsXml(sheets.size()).toUtf8()},
        {QStringLiteral("xl/styles.xml"), stylesXml().toUtf8()},
    };
    // The number from i + 1 is the one contentTypesXml and workbookRelsXml use; a different
    // numbering here would leave their references pointing at nothing.
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        // sheetXml returns the element alone, so the declaration is put in front here.
        parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                      (kDeclaration + sheetXml(sheets[i])).toUtf8()});
    }
    return parts;
}

DocumentError packagingError(const QString& reason) {
    return DocumentError{QStringLiteral("Не удалось собрать XLSX: ") + reason.trimmed()};
}

} // namespace

std::optional<Style> styleFromValue(int value) {
    // The check takes Wrapped as the highest value, so a style added after it would be refused
    // until this bound is changed.
    if (value < 0 || value > int(Style::Wrapped))
        return std::nullopt;
    return Style(value);
}

// Makes text fit for both element content and attributes in double quotes; the apostrophe needs no
// escape there. It works on UTF-16 units, and the two halves of a surrogate pair pass through
// unchanged in order.
QString xmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        default:
            // XML 1.0 allows no other control characters, and no U+FFFE or U+FFFF.
            if ((u < 32 && u != 9 && u != 10 && u != 13) || u == 0xFFFE || u == 0xFFFF)
                out += QLatin1Char(' ');
            else
                out += c;
        }
    }
    return out;
}

// Column letters count in base 26 without a zero, hence the n - 1 in both places. For 28, 27 % 26
// = 1 gives B and (28 - 1) / 26 = 1 then gives A, so the name is "AB"; 26 gives "Z". Zero or a
// negative number gives an empty name.
QString colName(int column) {
    QString name;
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString numberText(double value) {
    char buffer[64];
    // to_chars writes the shortest digits that read back to the same double, with a point in any
    // locale; 64 characters are more than it needs. The value must be finite, which the callers
    // check first: infinity would come out as "inf.0".
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// The order of the elements is fixed by the format: sheetPr, cols, sheetData, mergeCells,
// pageSetup. A new element has to go into its proper place, or spreadsheet programs may report the
// file as damaged.
QString sheetXml(const Sheet& sheet) {
    QString xml = QStringLiteral("<worksheet xmlns=\"") + kMainNs + QStringLiteral("\">");
    // Without this flag the fit-to-width setting written in pageSetup below has no effect.
    if (sheet.pageSetup)
        xml += QStringLiteral("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>");
    xml += colsXml(sheet.columnWidths) + QStringLiteral("<sheetData>");
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const QString rowNumber = QString::number(r + 1);
        xml += rowStart(int(r + 1), sheet.rowHeights);
        const Row& row = sheet.rows[r];
        // The reference comes from the index in the row, so an omitted cell still holds its
        // column.
        for (qsizetype c = 0; c < row.size(); ++c)
            xml += cellXml(row[c], colName(int(c + 1)) + rowNumber);
        xml += QStringLiteral("</row>");
    }
    xml += QStringLiteral("</sheetData>") + mergedXml(sheet.merged);
    if (sheet.pageSetup) {
        // Paper 9 is A4; a fit-to height of 0 leaves the number of pages down to the content.
        xml +=
            QStringLiteral(
                "<pageSetup paperSize=\"9\" orientation=\"%1\" fitToWidth=\"1\" fitToHeight=\"0\"/>")
                .arg(sheet.pageSetup->landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    }
    return xml + QStringLiteral("</worksheet>");
}

Result<QByteArray, DocumentError> package(const QList<Sheet>& sheets) {
    // A workbook must have at least one sheet, so an empty list is refused before the archive is
    // begun.
    if (sheets.isEmpty())
        return packagingError(QStringLiteral("нет ни одного листа"));
    Result<Zip::Writer, Zip::Error> writer = Zip::Writer::inMemory();
    if (!writer)
        return packagingError(writer.error().reason);
    for (const Part& part : packageParts(sheets)) {
        const Result<Ok, Zip::Error> added = writer.value().addBytes(part.name, part.data, std::nullopt);
        if (!added)
            return packagingError(added.error().reason);
    }
    // The archive is closed only after all parts are in.
    Result<QByteArray, Zip::Error> bytes = writer.value().finishToBytes();
    if (!bytes)
        return packagingError(bytes.error().reason);
    return std::move(bytes).value();
}

Result<Ok, DocumentError> write(const QList<Sheet>& sheets, const QString& path) {
    // The package is complete in memory before the path is touched, so a packaging failure leaves
    // a file already there as it was.
    const Result<QByteArray, DocumentError> bytes = package(sheets);
    if (!bytes)
        return bytes.error();
    const Result<Ok, QString> written = DurableFile::write(path, bytes.value());
    // Path and reason are substituted in one pass, so a percent sign in the path can't disturb the
    // message.
    if (!written)
        return DocumentError{QStringLiteral("Не удалось записать файл «%1»: %2").arg(path, written.error())};
    return Ok{};
}

} // namespace Xlsx
