#include "references/XlsxReader.h"

#include "ImportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

QByteArray sheetXml(const QByteArray& rows) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

class XlsxReaderTest : public TempDataDirTest {
protected:
    Result<CellTable, TableReadError> readZip(const QList<QPair<QString, QByteArray>>& members) {
        const QString path = filePath(QStringLiteral("book.xlsx"));
        writeZip(path, members);
        return XlsxReader::readFirstSheet(path);
    }
};

} // namespace

TEST(XlsxColumnIndexTest, ReadsLeadingCapitalLetters) {
    struct Case {
        const char* reference;
        int index;
    };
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
    const CellTable expected{{QStringLiteral("Наименование")},
                             {QStringLiteral("ООО «Ромашка»"), QStringLiteral("вый"), QStringLiteral("1.0")}};
    EXPECT_EQ(table.value(), expected);
}

TEST_F(XlsxReaderTest, NumbersLoseATrailingPointZeroAndCellsFollowTheirReferences) {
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

TEST_F(XlsxReaderTest, MalformedXmlKeepsWhatWasReadBeforeTheFault) {
    const QByteArray sheet =
        sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Имя</t></is></c></row>")
            .replace("</sheetData></worksheet>", "<row r=\"2\"><c r=\"A2\"><v>1</v");
    const auto table = readZip({{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}});
    ASSERT_TRUE(table.ok());
    EXPECT_EQ(table.value(), CellTable{{QStringLiteral("Имя")}});
}

TEST_F(XlsxReaderTest, ExternalEntitiesAreNotFetched) {
    writeFile(QStringLiteral("secret.txt"), "тайна");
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
    const auto noSheet = readZip({{QStringLiteral("xl/worksheets/sheet2.xml"), sheetXml("")}});
    ASSERT_FALSE(noSheet.ok());
    EXPECT_EQ(noSheet.error().domain, QStringLiteral("xlsx"));
    EXPECT_EQ(noSheet.error().code, 1);
    EXPECT_EQ(noSheet.error().message, QStringLiteral("В файле нет xl/worksheets/sheet1.xml"));

    writeFile(QStringLiteral("text.xlsx"), "Наименование;ИНН\n");
    const auto notZip = XlsxReader::readFirstSheet(filePath(QStringLiteral("text.xlsx")));
    ASSERT_FALSE(notZip.ok());
    EXPECT_TRUE(notZip.error().message.startsWith(QStringLiteral("unzip не удалось: ")));
    EXPECT_EQ(notZip.error().domain, QStringLiteral("xlsx"));

    const auto missing = XlsxReader::readFirstSheet(filePath(QStringLiteral("none.xlsx")));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().message.startsWith(QStringLiteral("unzip не удалось: ")));
}

TEST_F(XlsxReaderTest, ReadsAWorkbookWrittenByOpenpyxl) {
    const QString path = filePath(QStringLiteral("list.xlsx"));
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
