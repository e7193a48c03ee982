/*
 * Tests the import of invoices from a JSON array into AppData. Parsing yields the readable
 * documents and a list of errors; apply then adds the documents to the data, finds or creates
 * their counterparties and skips invoices that are already there. The fixture keeps one AppData
 * per test, so a second import sees what the first one added. The JSON is built as text, which
 * lets a test spoil one value by plain replacement.
 */
#include "references/InvoiceImport.h"

#include "model/AppData.h"
#include "references/ImportTexts.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Values are pasted in unescaped, and the KPP and the sum are fixed. The exact spelling without
// spaces matters, because the decoding test replaces fragments such as "sum":1, in the result.
QByteArray doc(const char* num, const char* date, const char* inn, const char* name,
               const QByteArray& lines) {
    return QByteArray("{\"num\":\"") + num + "\",\"date\":\"" + date + "\",\"inn\":\"" + inn +
           "\",\"kpp\":\"770101001\",\"name\":\"" + name + "\",\"sum\":1,\"lines\":[" + lines + "]}";
}

// Quantity, price and rate come as text and are written without quotes, so a test controls the
// exact form of the number.
QByteArray line(const char* name, const char* qty, const char* price, const char* nds) {
    return QByteArray("{\"name\":\"") + name + "\",\"qty\":" + qty + ",\"price\":" + price +
           ",\"nds\":" + nds + ",\"mode\":1}";
}

QByteArray array(const QList<QByteArray>& docs) {
    return "[" + docs.join(",") + "]";
}

class InvoiceImportTest : public TempDataDirTest {
protected:
    // Goes through a real file under a fixed name, so that importFile() can import the same
    // content again.
    InvoiceImportReport importJson(const QByteArray& json) {
        writeFile(QStringLiteral("invoices.json"), json);
        return importFile();
    }

    InvoiceImportReport importFile() {
        const auto parsed = InvoiceImport::parseFile(filePath(QStringLiteral("invoices.json")));
        EXPECT_TRUE(parsed.ok()) << parsed.error().message.toStdString();
        // If parsing failed, every count is -1, which no expected count equals, so the checks that
        // follow cannot pass by chance on a zero.
        return parsed ? InvoiceImport::apply(data, parsed.value()) : InvoiceImportReport{-1, -1, -1, -1, -1};
    }

    AppData data;
};

} // namespace

TEST_F(InvoiceImportTest, AddsEachInvoiceAsIssuedWithoutVatUnderTheDefaultOrganisation) {
    Organization org;
    data.organizations.append(org);
    data.defaultOrganizationId = org.id;
    // The second line carries a rate of 20, but the first has 0, so no rate counts as cleared.
    const auto result =
        importJson(array({doc("17", "2025-03-05", "7701234567", "ООО Ромашка",
                              line("Пакет", "2.5", "10.333", "0") + "," + line("Коробка", "1", "5", "20"))}));
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_EQ(result.newPartners, 1);
    EXPECT_EQ(result.vatCleared, 0);

    ASSERT_EQ(data.invoices.size(), 1);
    const Invoice& invoice = data.invoices[0];
    EXPECT_EQ(invoice.number, QStringLiteral("17"));
    EXPECT_EQ(invoice.date, QDate(2025, 3, 5).startOfDay());
    // Midnight on 5 March equals 21:00 UTC on 4 March only three hours ahead of UTC, so the test
    // relies on such a local time zone.
    EXPECT_EQ(invoice.date.toUTC(), QDateTime(QDate(2025, 3, 4), QTime(21, 0), Qt::UTC));
    EXPECT_EQ(invoice.organizationId, org.id);
    EXPECT_EQ(invoice.status, InvoiceStatus::Sent);
    EXPECT_EQ(invoice.vatRate, VatRate::None);
    EXPECT_FALSE(invoice.comment.has_value());
    EXPECT_FALSE(invoice.payments.has_value());
    EXPECT_TRUE(invoice.note.isEmpty());
    ASSERT_EQ(invoice.lines.size(), 2);
    EXPECT_EQ(invoice.lines[0].name, QStringLiteral("Пакет"));
    EXPECT_EQ(invoice.lines[0].unit, QStringLiteral("шт"));
    // Fractional quantities and prices with three decimals are kept as read, without rounding to
    // kopecks.
    EXPECT_EQ(invoice.lines[0].qty, 2.5);
    EXPECT_EQ(invoice.lines[0].price, 10.333);

    ASSERT_EQ(data.counterparties.size(), 1);
    const Counterparty& cp = data.counterparties[0];
    EXPECT_EQ(invoice.counterpartyId, cp.id);
    EXPECT_EQ(cp.name, QStringLiteral("ООО Ромашка"));
    EXPECT_EQ(cp.inn, QStringLiteral("7701234567"));
    EXPECT_EQ(cp.kpp, QStringLiteral("770101001"));
    EXPECT_FALSE(cp.notClient.has_value());
}

// An invoice is recognised by its number and calendar day, a counterparty by INN or name. Empty
// values match nothing, so documents 3 and 4 each create a counterparty of their own.
TEST_F(InvoiceImportTest, SkipsTheSameNumberOnTheSameDayAndReusesCounterparties) {
    const QByteArray json = array({
        doc("1", "2025-03-05", "7701234567", "ООО Ромашка", ""),
        doc("1", "2025-03-05", "7701234567", "ООО Ромашка", ""), // same day: skipped
        doc("1", "2025-03-06", "7701234567", "другое имя", ""),  // other day, same INN: reused
        doc("2", "2025-03-06", "", "ООО Ромашка", ""),           // empty INN: found by name
        doc("3", "2025-03-06", "", "", ""),                      // matches nothing: new each time
        doc("4", "2025-03-06", "", "", ""),
        doc("5", "05.03.2025", "7701234567", "ООО Ромашка", ""),
    });
    const auto parsed = InvoiceImport::parseBytes(json);
    ASSERT_TRUE(parsed.ok());
    // Document 5 has its date in another format. It becomes an error line, and the other six
    // documents stay importable.
    EXPECT_EQ(parsed.value().docs.size(), 6);
    EXPECT_EQ(parsed.value().errors,
              QStringList{QStringLiteral("Счёт №5: не удалось разобрать дату 05.03.2025")});
    const auto result = importJson(json);
    EXPECT_EQ(result.added, 5);
    EXPECT_EQ(result.skipped, 1);
    // One for ООО Ромашка and one each for documents 3 and 4.
    EXPECT_EQ(result.newPartners, 3);
    ASSERT_EQ(data.counterparties.size(), 3);
    // The skipped duplicate takes no place in the list, so index 2 is document 2, and indexes 3
    // and 4 are documents 3 and 4.
    EXPECT_EQ(data.invoices[2].counterpartyId, data.counterparties[0].id);
    EXPECT_NE(data.invoices[3].counterpartyId, data.invoices[4].counterpartyId);
    EXPECT_TRUE(data.counterparties[2].name.isEmpty());
    EXPECT_EQ(data.counterparties[2].kpp, QStringLiteral("770101001"));
    EXPECT_TRUE(data.invoices[2].lines.isEmpty());

    // A second run finds every invoice present.
    const auto again = importFile();
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.skipped, 6);
}

// The document fits the first stored counterparty by name and the second by INN. Position decides,
// so a match by INN gets no precedence over an earlier match by name.
TEST_F(InvoiceImportTest, TheEarlierCounterpartyInStoredOrderWins) {
    Counterparty byName;
    byName.name = QStringLiteral("ООО Ромашка");
    Counterparty byInn;
    byInn.name = QStringLiteral("ООО Иное");
    byInn.inn = QStringLiteral("7701234567");
    data.counterparties = {byName, byInn};
    const auto result = importJson(array({doc("1", "2025-01-10", "7701234567", "ООО Ромашка", "")}));
    EXPECT_EQ(result.newPartners, 0);
    EXPECT_EQ(data.invoices[0].counterpartyId, byName.id);
}

// Invoices are stored without VAT, so a rate found in the file survives only as a comment. In
// "zero first" the 20 on the second line goes unmentioned, because only the first line is looked
// at.
TEST_F(InvoiceImportTest, OnlyTheFirstLinesVatRateLeavesANote) {
    struct Case {
        const char* label;
        QByteArray lines;
        std::optional<QString> comment;
    };
    const Case cases[] = {
        {"zero first", line("a", "1", "1", "0") + "," + line("b", "1", "1", "20"), std::nullopt},
        {"twenty", line("a", "1", "1", "20"),
         QStringLiteral("в исходном файле НДС 20.0% — ставка снята (УСН «доходы», без НДС)")},
        {"fraction", line("a", "1", "1", "10.5"),
         QStringLiteral("в исходном файле НДС 10.5% — ставка снята (УСН «доходы», без НДС)")},
        {"no lines", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one number and date, so without fresh data every case after the first
        // would be skipped as a duplicate.
        data = AppData();
        const auto result = importJson(array({doc("1", "2025-01-10", "1", "x", c.lines)}));
        ASSERT_EQ(data.invoices.size(), 1);
        EXPECT_EQ(data.invoices[0].comment, c.comment);
        EXPECT_EQ(result.vatCleared, c.comment ? 1 : 0);
        EXPECT_EQ(data.invoices[0].vatRate, VatRate::None);
    }
}

// A value of the wrong type, a missing key or broken syntax rejects the whole file, even though a
// good document stands first. A date that cannot be read is milder and drops only its own
// document.
TEST_F(InvoiceImportTest, AFileThatDoesNotDecodeImportsNothing) {
    const QByteArray good = doc("1", "2025-01-10", "1", "x", line("a", "1", "1", "0"));
    struct Case {
        const char* label;
        QByteArray json;
    };
    // replace() edits in place, so each case spoils a copy of good. 1e400 is beyond the largest
    // double, about 1.8e308, and chopped(1) removes the closing bracket of the array.
    const Case cases[] = {
        {"inn as a number", array({good, QByteArray(good).replace("\"inn\":\"1\"", "\"inn\":1")})},
        {"missing key", array({good, QByteArray(good).replace("\"sum\":1,", "")})},
        {"null", array({good, QByteArray(good).replace("\"kpp\":\"770101001\"", "\"kpp\":null")})},
        {"price as text", array({good, QByteArray(good).replace("\"price\":1", "\"price\":\"1\"")})},
        {"quantity beyond a double", array({good, QByteArray(good).replace("\"qty\":1", "\"qty\":1e400")})},
        {"price not a number", array({good, QByteArray(good).replace("\"price\":1", "\"price\":NaN")})},
        {"infinite rate", array({good, QByteArray(good).replace("\"nds\":0", "\"nds\":-Infinity")})},
        {"an object, not an array", good},
        {"bad syntax", array({good}).chopped(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto parsed = InvoiceImport::parseBytes(c.json);
        ASSERT_FALSE(parsed.ok());
        EXPECT_TRUE(parsed.error().message.startsWith(QStringLiteral("Разбор JSON: ")))
            << parsed.error().message.toStdString();
    }
    // An empty array is valid input and gives neither documents nor errors.
    const auto empty = InvoiceImport::parseBytes("[]");
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().docs.isEmpty());
    EXPECT_TRUE(empty.value().errors.isEmpty());
}

TEST_F(InvoiceImportTest, AnUnreadableFileIsNamed) {
    // The first path does not exist; the second exists but is a directory. Both give the same
    // message, ending in the path.
    for (const QString& path : {filePath(QStringLiteral("none.json")), dataDir()}) {
        SCOPED_TRACE(path.toStdString());
        const auto parsed = InvoiceImport::parseFile(path);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, QStringLiteral("Не удалось прочитать файл: ") + path);
    }
}

// The text has as few digits as still give back the same double, and whole numbers get ".0", so 20
// becomes "20.0". The last case is the double next above 18, which needs all 17 digits.
TEST(InvoiceImportRateTest, WritesTheShortestFormWithAPointForWholeNumbers) {
    struct Case {
        double rate;
        const char* text;
    };
    for (const Case& c : {Case{20, "20.0"}, Case{10.5, "10.5"}, Case{0.1, "0.1"}, Case{-7, "-7.0"},
                          Case{18.000000000000004, "18.000000000000004"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(InvoiceImport::rateText(c.rate), QString::fromLatin1(c.text));
    }
}

// Three names are too long, one in document 1 and two in document 2, yet shortened is 2. Document
// 2 must be matched by its cut name, since the stored counterparty no longer has the full one.
TEST_F(InvoiceImportTest, OverLongNamesAreCutAndCounted) {
    const QByteArray huge(1 << 20, 'N');
    const auto result =
        importJson(array({doc("1", "2025-03-05", "", huge.constData(), line("Пакет", "1", "1", "0")),
                          doc("2", "2025-03-05", "", huge.constData(), line(huge.constData(), "1", "1", "0")),
                          doc("3", "2025-03-05", "", "ООО Ромашка", line("Пакет", "1", "1", "0"))}));
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(result.shortened, 2);
    EXPECT_EQ(result.newPartners, 2) << "the second document finds the partner the first one made";
    ASSERT_EQ(data.counterparties.size(), 2);
    EXPECT_EQ(data.counterparties[0].name, QString(ImportTexts::kMaxNameLength, u'N'));
    ASSERT_EQ(data.invoices.size(), 3);
    EXPECT_EQ(data.invoices[1].lines[0].name, QString(ImportTexts::kMaxNameLength, u'N'));
    EXPECT_EQ(data.invoices[1].counterpartyId, data.counterparties[0].id);
}
