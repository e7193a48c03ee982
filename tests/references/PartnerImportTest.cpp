/*
 * Checks the import of counterparties from tables, CSV in two encodings or an xlsx workbook. A
 * file passes through PartnerImport::parseFile, which picks the reader by extension and maps
 * header names to fields, and the rows then go to PartnerImport::apply, which drops duplicates,
 * shortens long texts and appends the rest to AppData. Line splitting and header mapping are also
 * tested on their own. The duplicate rule is compared with a plain scan over many generated lists,
 * so a change to how apply finds matches must give the same decisions row by row.
 */
#include "references/PartnerImport.h"

#include "model/AppData.h"
#include "references/ImportTexts.h"

#include "ImportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PartnerImportTest : public TempDataDirTest {
protected:
    // Writes the bytes and imports them; the name matters because its extension selects the
    // reader.
    PartnerImportReport importFile(const QString& name, const QByteArray& bytes) {
        writeFile(name, bytes);
        return importPath(filePath(name));
    }

    // Imports a file that already exists, so a test can repeat an import or use a workbook written
    // elsewhere. If parsing fails, the test is marked as failed and the counts are -1, which no
    // test expects.
    PartnerImportReport importPath(const QString& path) {
        const auto rows = PartnerImport::parseFile(path);
        EXPECT_TRUE(rows.ok()) << rows.error().message.toStdString();
        return rows ? PartnerImport::apply(data, rows.value()) : PartnerImportReport{-1, -1};
    }

    static QString errorOf(const QString& path) {
        const auto rows = PartnerImport::parseFile(path);
        return rows ? QString() : rows.error().message;
    }

    // Names in stored order, so a comparison checks both what was added and where.
    QStringList names() const {
        QStringList list;
        for (const Counterparty& cp : data.counterparties) {
            list.append(cp.name);
        }
        return list;
    }

    AppData data;
};

} // namespace

TEST_F(PartnerImportTest, ImportsACsvInEitherEncodingAndSkipsItTheSecondTime) {
    const QString text = QStringLiteral("Наименование;ИНН;КПП\nООО Ромашка;7701234567;770101001\n");
    struct Case {
        const char* label;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"utf-8", text.toUtf8()},
        {"utf-8 with byte-order mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"windows-1251 with commas", cp1251(QString(text).replace(u';', u','))},
        {"crlf", text.toUtf8().replace("\n", "\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each encoding must start from an empty list, otherwise the row would already be known
        // from the pass before.
        data = AppData();
        const auto first = importFile(QStringLiteral("list.csv"), c.bytes);
        EXPECT_EQ(first.added, 1);
        EXPECT_EQ(first.skipped, 0);
        ASSERT_EQ(data.counterparties.size(), 1);
        EXPECT_EQ(data.counterparties[0].name, QStringLiteral("ООО Ромашка"));
        EXPECT_EQ(data.counterparties[0].inn, QStringLiteral("7701234567"));
        EXPECT_EQ(data.counterparties[0].kpp, QStringLiteral("770101001"));

        // The file is unchanged, so its only row now matches the stored INN and is skipped.
        const auto second = importPath(filePath(QStringLiteral("list.csv")));
        EXPECT_EQ(second.added, 0);
        EXPECT_EQ(second.skipped, 1);
        EXPECT_EQ(data.counterparties.size(), 1);
    }
}

TEST_F(PartnerImportTest, FillsEveryMappedFieldAndLeavesEmptyOptionalsAbsent) {
    const auto result = importFile(
        QStringLiteral("full.csv"),
        QStringLiteral(
            "Партнёр;ИНН;КПП;ОГРН;ОКПО;Комментарий;Р/С;БИК банка;Банк;К/С;Комм. к счёту;Телефон\n"
            " ООО Вектор\u00A0;\t7701234567;770101001;1027700000001;12345678;опт;40702810000000000001;"
            "044525225;ПАО Банк;30101810400000000225;основной;+7 495\n"
            "ИП Петров;;;;;;;;;;;\n")
            .toUtf8());
    EXPECT_EQ(result.added, 2);
    ASSERT_EQ(data.counterparties.size(), 2);
    const Counterparty& full = data.counterparties[0];
    EXPECT_EQ(full.name, QStringLiteral("ООО Вектор"));
    EXPECT_EQ(full.inn, QStringLiteral("7701234567"));
    EXPECT_EQ(full.ogrn, QStringLiteral("1027700000001"));
    EXPECT_EQ(full.okpo, QStringLiteral("12345678"));
    EXPECT_EQ(full.comment, QStringLiteral("опт"));
    EXPECT_EQ(full.bankAccount, QStringLiteral("40702810000000000001"));
    EXPECT_EQ(full.bik, QStringLiteral("044525225"));
    EXPECT_EQ(full.bankName, QStringLiteral("ПАО Банк"));
    EXPECT_EQ(full.corrAccount, QStringLiteral("30101810400000000225"));
    EXPECT_EQ(full.accountComment, QStringLiteral("основной"));
    // The phone column has a value, but its header belongs to no mapped field, so the value is
    // ignored.
    EXPECT_TRUE(full.phone.isEmpty());
    EXPECT_FALSE(full.notClient.has_value());
    const Counterparty& bare = data.counterparties[1];
    // Empty cells leave these fields without a value instead of storing an empty string, so a test
    // for presence is enough here.
    EXPECT_FALSE(bare.ogrn || bare.okpo || bare.comment || bare.bankAccount || bare.bik || bare.bankName ||
                 bare.corrAccount || bare.accountComment);
}

TEST_F(PartnerImportTest, DuplicatesAreFoundByInnWhenBothHaveOneElseByExactName) {
    Counterparty stored;
    stored.name = QStringLiteral("ООО Старое");
    stored.inn = QStringLiteral("7700000001");
    data.counterparties.append(stored);
    // If both sides have an INN, it decides alone: a different name does not save a row with a
    // stored INN, and an equal name does not block one with a new INN. If either lacks it, the
    // names are compared exactly. Earlier rows of the same file count as stored.
    const auto result = importFile(QStringLiteral("dups.csv"),
                                   QStringLiteral("Контрагент,ИНН\n"
                                                  "ООО Старое,\n"          // same name, no INN: skipped
                                                  "ООО Новое,7700000001\n" // stored INN: skipped
                                                  "ИП Иванов,\n"
                                                  "ИП Иванов,\n" // same name in this file: skipped
                                                  "ООО Двойник,7700000002\n"
                                                  "ООО Двойник,7700000003\n" // other INN: added
                                                  "ооо старое,\n"            // names compare case-sensitively
                                                  "   ,7700000009\n")        // no name: counted nowhere
                                       .toUtf8());
    // Four added and three skipped make seven of the eight rows; the row with a blank name appears
    // in neither count.
    EXPECT_EQ(result.added, 4);
    EXPECT_EQ(result.skipped, 3);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("ООО Старое"), QStringLiteral("ИП Иванов"),
                                    QStringLiteral("ООО Двойник"), QStringLiteral("ООО Двойник"),
                                    QStringLiteral("ооо старое")}));
}

TEST_F(PartnerImportTest, UnreadableAndEmptyFilesGiveOneError) {
    struct Case {
        const char* label;
        QString name;
        QByteArray bytes;
        QString error;
    };
    const Case cases[] = {
        {"only a header", QStringLiteral("h.csv"), "Наименование;ИНН\n\n",
         QStringLiteral("Нет данных (пустой файл)")},
        {"empty", QStringLiteral("e.csv"), "", QStringLiteral("Нет данных (пустой файл)")},
        {"byte without a character", QStringLiteral("b.csv"),
         cp1251(QStringLiteral("Наименование\nООО ")) + "\x98",
         QStringLiteral("Не удалось прочитать CSV (csv, код 1)")},
        {"xlsx that is no zip", QStringLiteral("list.XLSX"), "Наименование\nООО Ромашка\n", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(c.name, c.bytes);
        const QString error = errorOf(filePath(c.name));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(error, c.error);
        } else {
            EXPECT_TRUE(error.startsWith(QStringLiteral("unzip не удалось: "))) << error.toStdString();
        }
    }
    // A valid archive without the expected sheet, so unpacking works and the failure comes one
    // step later.
    writeZip(filePath(QStringLiteral("nosheet.xlsx")), {{QStringLiteral("xl/workbook.xml"), "<workbook/>"}});
    EXPECT_EQ(errorOf(filePath(QStringLiteral("nosheet.xlsx"))),
              QStringLiteral("В файле нет xl/worksheets/sheet1.xml (xlsx, код 1)"));
    // A missing CSV gives the same message as one that cannot be decoded.
    EXPECT_EQ(errorOf(filePath(QStringLiteral("none.csv"))),
              QStringLiteral("Не удалось прочитать CSV (csv, код 1)"));
}

TEST_F(PartnerImportTest, OnlyTheXlsxExtensionSelectsTheWorkbookReader) {
    const QByteArray csv = "Наименование\nООО Ромашка\n";
    // The content is plain text, so success shows that .xls is read as CSV.
    EXPECT_EQ(importFile(QStringLiteral("list.xls"), csv).added, 1);
    ASSERT_TRUE(writeWorkbook(filePath(QStringLiteral("list.XLSX")),
                              QStringLiteral("[['ИНН', 'Наименование'], [7701234567.0, 'ООО Вектор']]")));
    EXPECT_EQ(importPath(filePath(QStringLiteral("list.XLSX"))).added, 1);
    ASSERT_EQ(data.counterparties.size(), 2);
    EXPECT_EQ(data.counterparties[1].inn, QStringLiteral("7701234567"));
}

TEST(PartnerImportCsvTest, SplitsAtSemicolonsAndCommasOutsideQuotes) {
    struct Case {
        QString line;
        QStringList fields;
    };
    // Both separators apply within one line, so an unquoted comma in a name splits it. Fields keep
    // their spaces here, and a separator at the end adds an empty field. A quote in the middle of
    // a field opens a quoted part: in ab"c;d it never closes, so the semicolon stays in the text.
    // An empty line gives one empty field, not none.
    const Case cases[] = {
        {QStringLiteral("\"ООО \"\"Ромашка\"\"\";7701"),
         {QStringLiteral("ООО \"Ромашка\""), QStringLiteral("7701")}},
        {QStringLiteral("ООО Ромашка, филиал;1"),
         {QStringLiteral("ООО Ромашка"), QStringLiteral(" филиал"), QStringLiteral("1")}},
        {QStringLiteral("\"a;b,c\",d;"), {QStringLiteral("a;b,c"), QStringLiteral("d"), QString()}},
        {QStringLiteral("ab\"c;d"), {QStringLiteral("abc;d")}},
        {QString(), {QString()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(PartnerImport::parseCsvLine(c.line), c.fields);
    }
}

TEST(PartnerImportHeadersTest, MatchesNormalisedSynonymsLeftmostFirst) {
    // Headers are compared whole, after trimming, lowering the case and treating ё as е and a
    // no-break space as a space. Columns 0 and 3 both mean the name and column 0 wins; columns 1,
    // 4 and 7 all mean the account and column 1 wins. "Наименование банка" is the bank even though
    // it begins with a name header.
    const QStringList headers{QStringLiteral(" Название "),
                              QStringLiteral("СЧЁТ\u00A0№"),
                              QStringLiteral("ОГРНИП"),
                              QStringLiteral("Наименование"),
                              QStringLiteral("р/С"),
                              QStringLiteral("\tБИК"),
                              QString(),
                              QStringLiteral(" счет № "),
                              QStringLiteral("Наименование банка")};
    const QMap<QString, int> expected{{QStringLiteral("name"), 0},
                                      {QStringLiteral("account"), 1},
                                      {QStringLiteral("bik"), 5},
                                      {QStringLiteral("bank"), 8}};
    EXPECT_EQ(PartnerImport::mapHeaders(headers), expected);
    // The default of -1 matters: a missing key would otherwise give 0, the very column expected
    // here.
    EXPECT_EQ(PartnerImport::mapHeaders({QStringLiteral(" р/с ")}).value(QStringLiteral("account"), -1), 0);
}

namespace {

// The rule as written, row by row against everything stored so far.
bool knownByScan(const QList<Counterparty>& stored, const Counterparty& cp) {
    return std::any_of(stored.begin(), stored.end(), [&](const Counterparty& other) {
        // The condition covers both INN checks, so names are compared as soon as one side has no
        // INN.
        return !other.inn.isEmpty() && !cp.inn.isEmpty() ? other.inn == cp.inn : other.name == cp.name;
    });
}

Counterparty partner(const QString& name, const QString& inn) {
    Counterparty cp;
    cp.name = name;
    cp.inn = inn;
    return cp;
}

} // namespace

// Names and INNs from small pools, with and without INNs, so every kind of match occurs often.
TEST(PartnerImportApplyTest, DecidesEachRowAsAScanOfEverythingStoredWould) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        unsigned state = seed;
        // A small generator with a fixed seed per pass. Unsigned overflow is well defined, and the
        // upper bits are used because the low bits of such a generator repeat after short cycles.
        const auto next = [&state](unsigned range) {
            state = state * 1103515245u + 12345u;
            return (state >> 16) % range;
        };
        // A quarter of the draws have no INN on average; the rest share ten INNs and twelve names.
        // The two next calls in the argument list may run in either order, so the rows for a seed
        // can differ between compilers, but both sides of the comparison receive the same rows.
        const auto randomPartner = [&] {
            const unsigned inn = next(4);
            return partner(QStringLiteral("Имя %1").arg(next(12)),
                           inn == 0 ? QString() : QStringLiteral("77%1").arg(next(10)));
        };
        AppData data;
        for (int i = 0; i < 15; ++i) {
            data.counterparties.append(randomPartner());
        }
        QList<Counterparty> rows;
        for (int i = 0; i < 60; ++i) {
            rows.append(randomPartner());
        }
        // Copied before apply changes the data. The starting list may contain duplicates of its
        // own, and those must be left alone.
        QList<Counterparty> expected = data.counterparties;
        int skipped = 0;
        for (const Counterparty& row : rows) {
            if (knownByScan(expected, row)) {
                ++skipped;
            } else {
                // An accepted row joins the list at once, so later rows are also compared with it.
                expected.append(row);
            }
        }
        const PartnerImportReport report = PartnerImport::apply(data, rows);
        EXPECT_EQ(data.counterparties, expected);
        EXPECT_EQ(report.skipped, skipped);
        // The 15 entries stored at the start are not part of the added count.
        EXPECT_EQ(report.added, expected.size() - 15);
        EXPECT_EQ(report.shortened, 0);
    }
}

TEST(PartnerImportApplyTest, LongTextsAreCutToTheirLimitsAndCounted) {
    AppData data;
    // Both its name and its comment are too long, yet it adds one to the count: shortened counts
    // rows, not texts.
    Counterparty huge = partner(QString(100000, u'Я'), QStringLiteral("7700000001"));
    huge.comment = QString(5000, u'к');
    Counterparty emoji =
        partner(QString(ImportTexts::kMaxNameLength - 1, u'a') + QString::fromUtf16(u"😀"), {});
    // Exactly at the limit, so it is neither cut nor counted.
    const Counterparty fits = partner(QString(ImportTexts::kMaxNameLength, u'b'), {});
    const PartnerImportReport report = PartnerImport::apply(data, {huge, emoji, fits});
    EXPECT_EQ(report.added, 3);
    EXPECT_EQ(report.shortened, 2);
    ASSERT_EQ(data.counterparties.size(), 3);
    EXPECT_EQ(data.counterparties[0].name, QString(ImportTexts::kMaxNameLength, u'Я'));
    EXPECT_EQ(data.counterparties[0].comment, QString(ImportTexts::kMaxTextLength, u'к'));
    EXPECT_EQ(data.counterparties[0].inn, QStringLiteral("7700000001"));
    EXPECT_EQ(data.counterparties[1].name, QString(ImportTexts::kMaxNameLength - 1, u'a'))
        << "never half a character";
    EXPECT_EQ(data.counterparties[2].name, fits.name);
}
