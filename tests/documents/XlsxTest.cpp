/*
 * Checks the XLSX writer at three levels: the small text helpers and the sheet XML as strings, the
 * package as unzipped parts, and the finished file as openpyxl reads it. The string tests pin
 * exact markup, while the read-back tests show that another reader gets the same names, values,
 * styles and sizes. The tests that write files each work in their own temporary folder, so they
 * share no state and can run in any order.
 */
#include "documents/Xlsx.h"

#include "documents/QtPrinters.h"
#include "documents/XlsxReadBack.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Xlsx;

namespace {

// Gives empty bytes when the file cannot be opened, so a file that has vanished compares unequal
// to its earlier, non-empty contents.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills in just the name and the rows; widths, merges and row heights stay empty, so a test sees
// only the markup it asked for.
Sheet sheetNamed(const QString& name, QList<Row> rows = {}) {
    return Sheet{name, {}, std::move(rows), std::nullopt, {}, {}};
}

} // namespace

TEST(XlsxTest, ColumnNamesAreBijectiveBase26) {
    struct Case {
        int column;
        const char* name;
    };
    // The digits run from 1 to 26 with no zero, so the cases sit where the length or a letter
    // rolls over: 26 is Z, 27 = 1*26 + 1 is AA, 702 = 26*26 + 26 is ZZ and 703 is AAA. Zero and
    // negative columns have no name and give an empty string.
    for (const Case& c : {Case{1, "A"}, Case{26, "Z"}, Case{27, "AA"}, Case{52, "AZ"}, Case{53, "BA"},
                          Case{702, "ZZ"}, Case{703, "AAA"}, Case{0, ""}, Case{-3, ""}}) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(colName(c.column), QString::fromLatin1(c.name));
    }
}

TEST(XlsxTest, NumberTextIsShortestRoundTripWithADecimal) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers keep a decimal part, so 58 becomes "58.0", while fractions get no padding or
    // extra digits: 0.1 stays "0.1".
    for (const Case& c : {Case{1, "1.0"}, Case{58, "58.0"}, Case{1234.5, "1234.5"}, Case{0.1, "0.1"},
                          Case{-2.5, "-2.5"}, Case{0, "0.0"}, Case{1234567.89, "1234567.89"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.value), QString::fromLatin1(c.text));
    }
    // For very small, very large or long values the spelling is left open and only the round trip
    // counts. 0.1 + 0.2 is the double 0.30000000000000004, so text cut to 15 digits would read
    // back as 0.3 and fail.
    for (double value : {5e-05, 1e20, 0.1 + 0.2, 123456.78}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(numberText(value).toDouble(), value);
    }
}

TEST(XlsxTest, EscapingKeepsTextSafeForXml) {
    struct Case {
        QString text;
        QString escaped;
    };
    // Double quotes are escaped but apostrophes are not. Characters that XML 1.0 forbids, such as
    // form feed, escape, NUL and U+FFFF, each become one space, while tab, line feed and carriage
    // return are allowed and stay. The literal is split after \x1B because a hex escape takes
    // every hex digit that follows, so the letter c would otherwise become part of it.
    const Case cases[] = {
        {QStringLiteral("A & B <C>"), QStringLiteral("A &amp; B &lt;C&gt;")},
        {QStringLiteral("\"кавычки\" и 'апостроф'"), QStringLiteral("&quot;кавычки&quot; и 'апостроф'")},
        {QStringLiteral("a\fb\x1B"
                        "c"),
         QStringLiteral("a b c")},
        {QStringLiteral("таб\tстрока\nвозврат\r"), QStringLiteral("таб\tстрока\nвозврат\r")},
        {QString(QChar(0)) + QChar(0xFFFF), QStringLiteral("  ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(xmlEscape(c.text), c.escaped);
    }
}

TEST(XlsxTest, WorksheetCellsRowsAndColumns) {
    EXPECT_EQ(sheetXml(sheetNamed(QStringLiteral("a"))),
              QStringLiteral("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                             "<sheetData></sheetData></worksheet>"));

    // An empty text cell writes no element, yet it still takes up its column: row 2 comes out as
    // an empty row, and the number after the blank in row 3 lands in B3, not A3.
    Sheet sheet = sheetNamed(QStringLiteral("a"),
                             {Row{TextCell{QStringLiteral("x")}, NumberCell{2.5}},
                              Row{TextCell{}, TextCell{}}, Row{TextCell{}, NumberCell{7, Style::Bold}}});
    // The widths are given with column 2 first, but the cols element must list them in ascending
    // order.
    sheet.columnWidths = {{2, 58}, {1, 5}};
    const QString xml = sheetXml(sheet);
    EXPECT_TRUE(
        xml.contains(QStringLiteral("<cols><col min=\"1\" max=\"1\" width=\"5.0\" customWidth=\"1\"/>"
                                    "<col min=\"2\" max=\"2\" width=\"58.0\" customWidth=\"1\"/></cols>")));
    EXPECT_TRUE(
        xml.contains(QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                    "x</t></is></c><c r=\"B1\"><v>2.5</v></c></row>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<row r=\"2\"></row>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<row r=\"3\"><c r=\"B3\" s=\"1\"><v>7.0</v></c></row>")));
    // The normal style is the default, so its cells carry no s attribute at all.
    EXPECT_FALSE(xml.contains(QStringLiteral("s=\"0\"")));
}

TEST(XlsxTest, PackageHoldsThePartsWithTheirRelations) {
    const QList<Sheet> sheets{sheetNamed(QStringLiteral("Один & два")), sheetNamed(QStringLiteral("Б")),
                              sheetNamed(QStringLiteral("В"))};
    const QMap<QString, QByteArray> parts = unzipParts(package(sheets).value());
    // QMap sorts its keys, so this compares the set of parts and says nothing of their order in
    // the archive.
    EXPECT_EQ(parts.keys(),
              (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                           QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/styles.xml"),
                           QStringLiteral("xl/workbook.xml"), QStringLiteral("xl/worksheets/sheet1.xml"),
                           QStringLiteral("xl/worksheets/sheet2.xml"),
                           QStringLiteral("xl/worksheets/sheet3.xml")}));
    // These sizes pin the two parts to the byte, so any edit that changes their length, even by a
    // space, has to be matched here.
    EXPECT_EQ(parts["_rels/.rels"].size(), 296);
    EXPECT_EQ(parts["xl/styles.xml"].size(), 1409);
    for (const auto& [name, data] : parts.asKeyValueRange()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<"));
    }
    const QString rels = QString::fromUtf8(parts["xl/_rels/workbook.xml.rels"]);
    // Sheets take the relation ids from 1 upwards and the styles take the next one, so three
    // sheets put the styles at rId4.
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(rels.contains(
            QStringLiteral("Id=\"rId%1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                           "2006/relationships/worksheet\" Target=\"worksheets/sheet%1.xml\"")
                .arg(i)));
    EXPECT_TRUE(
        rels.contains(QStringLiteral("Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                                     "2006/relationships/styles\" Target=\"styles.xml\"")));
    const QString types = QString::fromUtf8(parts["[Content_Types].xml"]);
    const qsizetype workbook = types.indexOf(QStringLiteral("/xl/workbook.xml"));
    const qsizetype styles = types.indexOf(QStringLiteral("/xl/styles.xml"));
    // The sheets must be listed between the workbook and the styles. A sheet that is absent gives
    // -1 from indexOf and fails the first comparison.
    for (int i = 1; i <= 3; ++i) {
        const qsizetype at = types.indexOf(QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i));
        EXPECT_GT(at, workbook);
        EXPECT_LT(at, styles);
    }
    EXPECT_TRUE(
        QString::fromUtf8(parts["xl/workbook.xml"]).contains(QStringLiteral("name=\"Один &amp; два\"")));
}

TEST(XlsxTest, RealReaderSeesNamesValuesStylesAndWidths) {
    QTemporaryDir dir;
    Sheet first{QStringLiteral("Счёт 1 & Ко"), {{1, 5}, {2, 58}}, {}, std::nullopt, {}, {}};
    // The rows are laid out to leave gaps: row 3 is empty and B4 is a blank text cell, so the
    // cells after them show whether positions are kept.
    first.rows = {Row{TextCell{QStringLiteral("Заголовок"), Style::Bold}},
                  Row{TextCell{QStringLiteral("Центр"), Style::Header}, NumberCell{1234.5, Style::Money},
                      NumberCell{-2.5, Style::BoldMoney}, NumberCell{3, Style::Normal}},
                  Row{}, Row{TextCell{QStringLiteral("A & B <C>\tтаб")}, TextCell{}, NumberCell{0.1}},
                  Row{TextCell{QStringLiteral("Перенос по словам"), Style::Wrapped}}};
    // The range reads first row, first column, last row, last column, so 5, 1, 5, 4 is A5:D5.
    first.merged = {CellRange{5, 1, 5, 4}};
    first.rowHeights = {{5, 45}};
    const QString path = dir.filePath(QStringLiteral("книга.xlsx"));
    ASSERT_TRUE(write({first, sheetNamed(QStringLiteral("Второй"), {Row{NumberCell{7}}})}, path));

    const QJsonArray book = readWorkbook(path);
    ASSERT_EQ(book.size(), 2);
    const QJsonObject sheet = book[0].toObject();
    EXPECT_EQ(sheet["name"].toString(), QStringLiteral("Счёт 1 & Ко"));
    EXPECT_EQ(book[1].toObject()["name"].toString(), QStringLiteral("Второй"));
    EXPECT_EQ(sheet["maxRow"].toInt(), 5);
    EXPECT_EQ(sheet["widths"].toObject()["A"].toDouble(), 5);
    EXPECT_EQ(sheet["widths"].toObject()["B"].toDouble(), 58);
    // Comparing the whole object also proves that no other row was given a height of its own.
    EXPECT_EQ(sheet["heights"].toObject(), (QJsonObject{{QStringLiteral("5"), 45}}));
    EXPECT_EQ(sheet["merged"].toArray(), QJsonArray{QStringLiteral("A5:D5")});
    EXPECT_TRUE(book[1].toObject()["merged"].toArray().isEmpty());
    const QJsonObject cells = sheet["cells"].toObject();
    // The script skips cells without a value, so the blank B4 and the merged cells B5 to D5 must
    // not appear; C4 shows that the blank did not shift its neighbour.
    EXPECT_EQ(cells.keys(), (QStringList{"A1", "A2", "A4", "A5", "B2", "C2", "C4", "D2"}));
    EXPECT_TRUE(cells["A5"].toObject()["wrap"].toBool());
    EXPECT_FALSE(cells["A4"].toObject()["wrap"].toBool());

    struct Case {
        const char* ref;
        QJsonValue value;
        const char* format;
        bool bold;
        QJsonValue align;
    };
    // Money and BoldMoney share one number format and differ only in weight. An unset alignment
    // arrives as JSON null, which is not equal to the undefined value a missing key would give.
    const Case cases[] = {
        {"A1", QStringLiteral("Заголовок"), "General", true, QJsonValue::Null},
        {"A2", QStringLiteral("Центр"), "General", true, QStringLiteral("center")},
        {"B2", 1234.5, "#,##0.00", false, QJsonValue::Null},
        {"C2", -2.5, "#,##0.00", true, QJsonValue::Null},
        {"D2", 3, "General", false, QJsonValue::Null},
        {"A4", QStringLiteral("A & B <C>\tтаб"), "General", false, QJsonValue::Null},
        {"C4", 0.1, "General", false, QJsonValue::Null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ref);
        const QJsonObject cell = cells[c.ref].toObject();
        EXPECT_EQ(cell["v"], c.value);
        EXPECT_EQ(cell["fmt"].toString(), QString::fromLatin1(c.format));
        EXPECT_EQ(cell["bold"].toBool(), c.bold);
        EXPECT_EQ(cell["align"], c.align);
    }
}

TEST(XlsxTest, WritingReplacesAnExistingFileAndLeavesNoTemporaryFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();

    ASSERT_TRUE(write({sheetNamed(QStringLiteral("Новый"))}, path));
    EXPECT_EQ(readWorkbook(path)[0].toObject()["name"].toString(), QStringLiteral("Новый"));
    // A visible temporary file left beside the workbook would show up here as a second name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("book.xlsx")});
}

TEST(XlsxTest, AFailedWriteKeepsTheExistingFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(write({sheetNamed(QStringLiteral("Прежний"))}, path));
    // Taken after a successful write, these bytes are the reference for the failed one below.
    const QByteArray before = readAll(path);

    // A workbook without sheets fails while it is being built, which the start of the message
    // tells apart from a failure to write the file.
    const Result<Ok, DocumentError> empty = write({}, path);
    ASSERT_FALSE(empty) << "an empty workbook was written";
    EXPECT_TRUE(empty.error().message.startsWith(QStringLiteral("Не удалось собрать XLSX: ")))
        << empty.error().message.toStdString();
    EXPECT_EQ(readAll(path), before);

    // The parent folder is never created, so this valid workbook fails at the writing stage
    // instead, and the message must name the full path.
    const QString missing = dir.filePath(QStringLiteral("нет/book.xlsx"));
    const Result<Ok, DocumentError> unwritable = write({sheetNamed(QStringLiteral("Лист"))}, missing);
    ASSERT_FALSE(unwritable) << "a workbook was written into a missing folder";
    EXPECT_TRUE(
        unwritable.error().message.startsWith(QStringLiteral("Не удалось записать файл «") + missing + u'»'))
        << unwritable.error().message.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("book.xlsx")});
}

// The accepted values end at 0 and 6. One step beyond either end, -1 and 7, gives nullopt rather
// than falling back to the normal style, so callers must handle the empty case.
TEST(XlsxTest, StylesFromValues) {
    EXPECT_EQ(styleFromValue(0), Style::Normal);
    EXPECT_EQ(styleFromValue(4), Style::Header);
    EXPECT_EQ(styleFromValue(5), Style::Price);
    EXPECT_EQ(styleFromValue(6), Style::Wrapped);
    EXPECT_EQ(styleFromValue(7), std::nullopt);
    EXPECT_EQ(styleFromValue(-1), std::nullopt);
}
