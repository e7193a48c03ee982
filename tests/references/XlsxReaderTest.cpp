/*
 * Checks how the first worksheet of an xlsx archive becomes a table of strings. Most tests put
 * small XML members into a zip at one fixed path and pass that path to the reader, so each case
 * can hold exactly the markup it needs. Successful reads are mostly compared with a whole expected
 * CellTable, while the refusals are compared by domain, code and message. The size tests take
 * their amounts from the reader's own limit constants, and two of them also forge the unpacked
 * size stated in the archive. The last test reads a workbook written through openpyxl instead of
 * hand-made XML.
 */
#include "references/XlsxReader.h"

#include "ImportTestSupport.h"
#include "TestSupport.h"
#include "model/ZipForgery.h"

#include <gtest/gtest.h>

namespace {

// Rows go in verbatim, so a caller must pass escaped text and may pass broken markup.
// MalformedXmlKeepsWhatWasReadBeforeTheFault replaces the exact closing tags written here; if they
// change, its replacement finds nothing and the test passes without any fault in the XML.
QByteArray sheetXml(const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// These paths also appear word for word in the refusal messages, where message.arg(member) fills
// them in.
const QString kShared = QStringLiteral("xl/sharedStrings.xml");
const QString kSheet = QStringLiteral("xl/worksheets/sheet1.xml");

// The order of the items gives the index that cells refer to: the first <si> is 0. Without an XML
// declaration the bytes count as UTF-8, the XML default.
QByteArray sharedXml(const QByteArray& items) {
    return "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + items + "</sst>";
}

class XlsxReaderTest : public TempDataDirTest {
protected:
    QString bookPath() const { return filePath(QStringLiteral("book.xlsx")); }

    // Each call writes to the same path, so a test that loops over cases relies on the new archive
    // taking the place of the one before.
    Result<CellTable, TableReadError> readZip(const QList<QPair<QString, QByteArray>>& members) {
        writeZip(bookPath(), members);
        return XlsxReader::readFirstSheet(bookPath());
    }

    // ASSERT_FALSE leaves only this helper, not the calling test, but it does so before error() is
    // asked of a table that was read after all.
    static void expectRefused(const Result<CellTable, TableReadError>& table, const QString& message) {
        ASSERT_FALSE(table.ok());
        EXPECT_EQ(table.error().domain, QStringLiteral("xlsx"));
        EXPECT_EQ(table.error().code, 1);
        EXPECT_EQ(table.error().message, message);
    }
};

} // namespace

TEST(XlsxColumnIndexTest, ReadsLeadingCapitalLetters) {
    struct Case {
        const char* reference;
        int index;
    };
    // Letters count as base-26 digits with A as 1, and 1 is taken off at the end: AA is 1*26 + 1 -
    // 1 = 26, XFD is 24*676 + 6*26 + 4 - 1 = 16383. XFD is the last column accepted, so XFE gives
    // -1. Reading stops at the first character that is no capital letter, which leaves "Bc5" as
    // column B, index 1. The long run of Z would overflow an int if the sum were not bounded on
    // the way.
    const Case cases[] = {{"A1", 0}, {"Z7", 25}, {"AA10", 26}, {"XFD1", 16383}, {"XFE1", -1},
                          {"", -1},  {"a1", -1}, {"1A", -1},   {"Bc5", 1},      {"ZZZZZZZZZZZZZZ1", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(XlsxReader::columnIndex(QString::fromLatin1(c.reference)), c.index);
    }
}

TEST_F(XlsxReaderTest, SharedStringsJoinRichTextRunsAndInlineStringsKeepTheLastRun) {
    const QByteArray shared = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                              "<si><t>Наименование</t></si>"
                              "<si><r><rPr><b/></rPr><t>ООО </t></r><r><t>«Ромашка»</t></r></si>"
                              "<si><t>1.0</t></si></sst>";
    const QByteArray sheet =
        sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                 "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c>"
                 "<c r=\"B2\" t=\"inlineStr\"><is><r><t>пер</t></r><r><t>вый</t></r></is></c>"
                 "<c r=\"C2\" t=\"s\"><v>2</v></c></row>");
    const auto table = readZip({{QStringLiteral("xl/sharedStrings.xml"), shared},
                                {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
    ASSERT_TRUE(table.ok()) << table.error().description().toStdString();
    // Both runs of shared string 1 are joined, while the inline cell keeps only its second run.
    // The shared string "1.0" is text, so its ending stays. Rows are not padded to a common width:
    // the first has one cell, the second three.
    const CellTable expected{{QStringLiteral("Наименование")},
                             {QStringLiteral("ООО «Ромашка»"), QStringLiteral("вый"), QStringLiteral("1.0")}};
    EXPECT_EQ(table.value(), expected);
}

TEST_F(XlsxReaderTest, NumbersLoseATrailingPointZeroAndCellsFollowTheirReferences) {
    // C1 stands before A1 here, so the cells must be placed by reference and not in the order they
    // come; the unnamed B1 becomes an empty string. The type decides about the ending:
    // 7701234567.0 is a number and loses ".0", while the "1.0" of type str keeps it. 2.50 does not
    // end in ".0" and stays whole.
    const QByteArray sheet = sheetXml("<row r=\"1\"><c r=\"C1\"><v>7701234567.0</v></c><c r=\"A1\" t=\"str\">"
                                      "<v>1.0</v></c></row>"
                                      "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>99</v></c><c><v>lost</v></c>"
                                      "<c r=\"D2\" t=\"n\"><v>2.50</v></c></row>"
                                      "<row r=\"3\"><c r=\"A3\"><v></v></c></row>");
    const auto table = readZip({{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
    ASSERT_TRUE(table.ok());
    // A shared-string index outside the table keeps its own text; a cell without reference is dropped;
    // a row without any text is no row.
    const CellTable expected{{QStringLiteral("1.0"), QString(), QStringLiteral("7701234567")},
                             {QString(), QStringLiteral("99"), QString(), QStringLiteral("2.50")}};
    EXPECT_EQ(table.value(), expected);
}

// Indices count from 0 and stay below the number of strings; any other index keeps its own text.
TEST_F(XlsxReaderTest, ASharedStringIndexMustNameOneOfTheStrings) {
    struct Case {
        const char* index;
        QString text;
    };
    // With two strings, "2" is the first index past the end, and "+1" is read as 1.
    // 18446744073709551616 is 2^64: a 64-bit count that wrapped would turn it into 0 and wrongly
    // show the first string.
    const Case cases[] = {
        {"0", QStringLiteral("первая")}, {"+1", QStringLiteral("вторая")},
        {"2", QStringLiteral("2")},      {"-1", QStringLiteral("-1")},
        {"3", QStringLiteral("3")},      {"18446744073709551616", QStringLiteral("18446744073709551616")},
    };
    const QByteArray shared = sharedXml("<si><t>первая</t></si><si><t>вторая</t></si>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto table = readZip(
            {{kShared, shared},
             {kSheet, sheetXml(QByteArray("<row><c r=\"A1\" t=\"s\"><v>") + c.index + "</v></c></row>")}});
        ASSERT_TRUE(table.ok());
        EXPECT_EQ(table.value(), CellTable{{c.text}});
    }
    // Without shared strings the first index is already past the end.
    const auto none = readZip({{kSheet, sheetXml("<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>")}});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), CellTable{{QStringLiteral("0")}});
}

// Members are read in pieces as they are unpacked; texts and tags running across the pieces
// still read whole.
TEST_F(XlsxReaderTest, MembersLargerThanOnePieceReadWhole) {
    // Each of these letters takes two bytes in UTF-8, so the text is over 200000 bytes and a piece
    // may end inside a letter. The different last word shows that the tail arrived too.
    const QString longText = QString(100000, u'я') + QStringLiteral("конец");
    QByteArray rows;
    CellTable expected;
    for (int r = 1; r <= 5000; ++r) {
        const QByteArray n = QByteArray::number(r);
        // A row takes more than 100 bytes, which makes the sheet larger than 500000 bytes and lets
        // piece borders fall inside tags and attributes as well as texts. Every A cell points to
        // the same long shared string.
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>строка " + n + "</t></is></c></row>";
        expected.append({longText, QStringLiteral("строка ") + QString::number(r)});
    }
    const auto table = readZip(
        {{kShared, sharedXml("<si><t>" + longText.toUtf8() + "</t></si>")}, {kSheet, sheetXml(rows)}});
    ASSERT_TRUE(table.ok()) << table.error().description().toStdString();
    EXPECT_EQ(table.value(), expected);
}

TEST_F(XlsxReaderTest, RefusesMembersThatUnpackBeyondTheLimit) {
    const QString message = QStringLiteral("Слишком большая книга: %1 в распакованном виде больше 32 МБ");
    const QByteArray row = sheetXml("<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>");
    for (const QString& member : {kShared, kSheet}) {
        SCOPED_TRACE(member.toStdString());
        // The archive is written anew for each member, so that only the member under test carries
        // a forged size.
        writeZip(bookPath(), {{kShared, sharedXml("<si><t>Имя</t></si>")}, {kSheet, row}});
        // The content is tiny, so the stated size alone, one byte over the limit, must lead to the
        // refusal.
        stateUnpackedSize(bookPath(), member, quint32(XlsxReader::kMaxMemberSize) + 1);
        expectRefused(XlsxReader::readFirstSheet(bookPath()), message.arg(member));
    }
    // A forged header stating a small size does not let more bytes through.
    const QByteArray huge =
        sharedXml("<si><t>" + QByteArray(qsizetype(XlsxReader::kMaxMemberSize), 'x') + "</t></si>");
    writeZip(bookPath(), {{kShared, huge}, {kSheet, row}});
    stateUnpackedSize(bookPath(), kShared, 100);
    expectRefused(XlsxReader::readFirstSheet(bookPath()), message.arg(kShared));
}

// A row is as long as its last cell: a short member naming far columns could otherwise fill memory.
TEST_F(XlsxReaderTest, RefusesTablesBeyondTheCellAndStringLimits) {
    // 16384 is the full width of a row that ends in column XFD. With the 2000000 cells named in
    // the message, 122 rows make 1998848 cells and pass, while 123 rows make 2015232 and are
    // refused.
    const qsizetype fullRows = qsizetype(XlsxReader::kMaxCells / 16384);
    for (const qsizetype rows : {fullRows, fullRows + 1}) {
        SCOPED_TRACE(rows);
        const auto table = readZip(
            {{kSheet,
              sheetXml(QByteArray("<row><c r=\"XFD1\" t=\"str\"><v>x</v></c></row>").repeated(rows))}});
        if (rows == fullRows) {
            ASSERT_TRUE(table.ok());
            EXPECT_EQ(table.value().size(), rows);
            // The only written cell is the last one; the 16383 places before it are filled in, and
            // they count towards the limit.
            EXPECT_EQ(table.value().last().size(), 16384);
        } else {
            expectRefused(table,
                          QStringLiteral("Слишком большая книга: на первом листе больше 2000000 ячеек"));
        }
    }
    // Empty items count as strings too. At five bytes each they come to about 10 MB, well under
    // the size limit for a member, so it is the number of strings that is refused here.
    const auto strings = readZip(
        {{kShared, sharedXml(QByteArray("<si/>").repeated(qsizetype(XlsxReader::kMaxSharedStrings) + 1))},
         {kSheet, sheetXml("<row><c r=\"A1\" t=\"s\"><v>0</v></c></row>")}});
    expectRefused(strings,
                  QStringLiteral("Слишком большая книга: в xl/sharedStrings.xml больше 2000000 строк"));
}

TEST_F(XlsxReaderTest, MalformedXmlKeepsWhatWasReadBeforeTheFault) {
    // The closing tags give way to a second row that breaks off inside </v>. Its "1" has been read
    // by then, but the row never ends and so does not reach the table. The read still succeeds
    // with the first row.
    const QByteArray sheet =
        sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Имя</t></is></c></row>")
            .replace("</sheetData></worksheet>", "<row r=\"2\"><c r=\"A2\"><v>1</v");
    const auto table = readZip({{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table.value(), CellTable{{QStringLiteral("Имя")}});
}

TEST_F(XlsxReaderTest, ExternalEntitiesAreNotFetched) {
    writeFile(QStringLiteral("secret.txt"), "тайна");
    // The entity names a file that really exists, so a parser that fetched it would bring its text
    // into A1. The test only demands that this text appears in no row and leaves open what A1
    // holds instead.
    const QByteArray sheet = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY x SYSTEM \"file://" +
                             filePath(QStringLiteral("secret.txt")).toUtf8() +
                             "\">]><worksheet><sheetData><row><c r=\"A1\" t=\"str\"><v>&x;</v></c>"
                             "<c r=\"B1\" t=\"str\"><v>b</v></c></row></sheetData></worksheet>";
    const auto table = readZip({{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
    ASSERT_TRUE(table.ok());
    for (const QStringList& row : table.value()) {
        EXPECT_FALSE(row.join(QString()).contains(QStringLiteral("тайна")));
    }
}

TEST_F(XlsxReaderTest, ReportsAMissingSheetAndFilesThatAreNoZip) {
    // The archive itself is sound, but the reader asks for sheet1.xml by name and does not fall
    // back to another sheet.
    const auto noSheet = readZip({{QStringLiteral("xl/worksheets/sheet2.xml"), sheetXml("")}});
    ASSERT_FALSE(noSheet.ok());
    EXPECT_EQ(noSheet.error().domain, QStringLiteral("xlsx"));
    EXPECT_EQ(noSheet.error().code, 1);
    EXPECT_EQ(noSheet.error().message, QStringLiteral("В файле нет xl/worksheets/sheet1.xml"));

    writeFile(QStringLiteral("text.xlsx"), "Наименование;ИНН\n");
    const auto notZip = XlsxReader::readFirstSheet(filePath(QStringLiteral("text.xlsx")));
    ASSERT_FALSE(notZip.ok());
    // Only the start of the message is compared, so what follows the colon may differ. A file that
    // does not exist is reported with the same beginning as one that is no zip.
    EXPECT_TRUE(notZip.error().message.startsWith(QStringLiteral("unzip не удалось: ")));
    EXPECT_EQ(notZip.error().domain, QStringLiteral("xlsx"));

    const auto missing = XlsxReader::readFirstSheet(filePath(QStringLiteral("none.xlsx")));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.startsWith(QStringLiteral("unzip не удалось: ")));
}

TEST_F(XlsxReaderTest, ReadsAWorkbookWrittenByOpenpyxl) {
    const QString path = filePath(QStringLiteral("list.xlsx"));
    // The table starts at B3. The two blank rows above it leave no rows, but column A remains as
    // an empty string in front of each row, because cells keep their column. The None at the end
    // of the second row adds no cell, which makes that row one shorter, and 770123456789.0 comes
    // back without its ".0".
    ASSERT_TRUE(writeWorkbook(path,
                              QStringLiteral("[['Наименование', 'ИНН', 'Комментарий'],"
                                             " ['ООО «Ромашка»', 7701234567, None],"
                                             " ['ИП Петров', 770123456789.0, 'постоянный']]"),
                              QStringLiteral("B3")));
    const auto table = XlsxReader::readFirstSheet(path);
    ASSERT_TRUE(table.ok()) << table.error().description().toStdString();
    const CellTable expected{
        {QString(), QStringLiteral("Наименование"), QStringLiteral("ИНН"), QStringLiteral("Комментарий")},
        {QString(), QStringLiteral("ООО «Ромашка»"), QStringLiteral("7701234567")},
        {QString(), QStringLiteral("ИП Петров"), QStringLiteral("770123456789"),
         QStringLiteral("постоянный")}};
    EXPECT_EQ(table.value(), expected);
}
