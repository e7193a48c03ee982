/*
 * Checks that the database survives a trip through its JSON text and that faulty text or values
 * are refused with a useful error. The tests start from one of two ends: records built in memory
 * go to the encoder, and small JSON texts, often one stored invoice with a few keys changed, go to
 * the decoder. Old or partial files must load wherever a default exists and fail as a whole
 * elsewhere. Saving what was just read must give the same bytes again. The date reader and the
 * maker of new ids are also tested on their own. The tests share no state.
 */
#include "model/RecordCoding.h"

#include "model/IsoDate.h"

#include <QSet>
#include <QTimeZone>

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A database with every optional field present, so a round trip covers every key.
AppData fullDatabase() {
    AppData data;
    Organization org;
    org.name = QStringLiteral("ООО «Вектор»");
    org.logoFileName = QStringLiteral("logo.png");
    org.defaultVatRate = VatRate::Inside20;
    data.organizations = {org};
    data.defaultOrganizationId = org.id;

    Counterparty cp;
    cp.name = QStringLiteral("ИП Петров");
    cp.ogrn = cp.okpo = cp.comment = cp.bankName = cp.bankAccount = cp.bik = cp.corrAccount =
        cp.accountComment = QStringLiteral("x");
    cp.notClient = true;
    data.counterparties = {cp};

    Item item;
    item.name = QStringLiteral("Пакет 105х190");
    item.photo = QStringLiteral("p.jpg");
    data.items = {item};

    Invoice invoice;
    invoice.number = QStringLiteral("А-17");
    // Whole seconds, because dates are stored without a fraction; a millisecond part would be lost
    // and the round trip would no longer compare equal.
    invoice.date = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
    invoice.organizationId = org.id;
    invoice.counterpartyId = cp.id;
    invoice.comment = QStringLiteral("c");
    InvoiceLine line;
    // Numbers with a fraction on purpose: 333.33 has no exact binary form, so it comes back equal
    // only if enough digits are written.
    line.qty = 2.5;
    line.price = 333.33;
    invoice.lines = {line};
    invoice.vatRate = VatRate::R20;
    invoice.paymentTermsDays = 5;
    invoice.validDays = 3;
    invoice.status = InvoiceStatus::PartiallyPaid;
    Payment payment;
    payment.date = invoice.date;
    payment.orderDate = invoice.date;
    payment.purpose = payment.payerName = QStringLiteral("p");
    invoice.payments = QList<Payment>{payment};
    invoice.paidOrderNumber = QStringLiteral("9");
    invoice.paidOrderDate = invoice.date;
    // The two overrides differ, so swapping their keys in the encoder or decoder would make the
    // comparison fail.
    invoice.applyStampOverride = false;
    invoice.applySignatureOverride = true;
    invoice.finePrint = QStringLiteral("f");
    Torg12Data torg;
    torg.number = QStringLiteral("1");
    torg.date = invoice.date;
    Torg12LineExtra extra;
    extra.netto = QStringLiteral("2");
    // The extras are tied to their invoice line by a key made from the line's id, not by position.
    torg.lineExtras.insert(lineKey(line.id), extra);
    invoice.torg12 = torg;
    data.invoices = {invoice};

    Expense expense;
    expense.date = invoice.date;
    expense.counterpartyId = cp.id;
    data.expenses = QList<Expense>{expense};
    BankDay day;
    day.date = invoice.date;
    data.bankDays = QList<BankDay>{day};

    data.settings.stamp.imageFileName = QStringLiteral("stamp.png");
    data.settings.autoBackup.lastRun = invoice.date;
    data.settings.currency = Currency::Kzt;
    // A round trip fills this older single-organization field from the default organization. It
    // has to equal org here, or the decoded database would differ from the original.
    data.organization = org;
    return data;
}

// Every object of the document has its keys in ascending byte order.
void expectSortedKeys(const rapidjson::Value& value, const std::string& path) {
    if (value.IsObject()) {
        // Starts empty, which sorts before any real key. The comparison is strict, so a key that
        // appears twice in one object fails as well as one out of order.
        std::string previous;
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
            const std::string name = it->name.GetString();
            EXPECT_LT(previous, name) << "at " << path;
            previous = name;
            expectSortedKeys(it->value, path + "." + name);
        }
    } else if (value.IsArray()) {
        // Elements keep the order of the records and are not compared with each other; only the
        // objects inside them are checked.
        for (const auto& element : value.GetArray()) {
            expectSortedKeys(element, path + "[]");
        }
    }
}

// The text is pasted in as it is, without a check, so a test can pass an invoice that the decoder
// must refuse.
QByteArray wrapInvoice(const char* invoiceJson) {
    return QByteArray("{\"invoices\":[") + invoiceJson + "]}";
}

// A stored invoice with its required keys; `changes` replaces values (an empty value removes the key)
// and adds keys.
QByteArray invoiceWith(const QList<QPair<QString, QString>>& changes = {}) {
    // The values are raw JSON, so a text has to bring its own quotes: "1" in quotes is a valid
    // number for the invoice, while a bare 5 is a value of the wrong type.
    QList<QPair<QString, QString>> fields{{"id", R"("6F9619FF-8B86-D011-B42D-00C04FC964FF")"},
                                          {"number", R"("1")"},
                                          {"date", R"("2025-01-02T03:04:05Z")"},
                                          {"note", R"("")"},
                                          {"lines", "[]"},
                                          {"vatRate", R"("Без НДС")"},
                                          {"status", R"("Черновик")"}};
    for (const auto& [key, value] : changes) {
        auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == key; });
        if (it == fields.end()) {
            fields.append({key, value});
        } else if (value.isEmpty()) {
            fields.erase(it);
        } else {
            it->second = value;
        }
    }
    QStringList members;
    for (const auto& [key, value] : fields) {
        // Both places are filled in one call, so a percent sign followed by a digit inside a key
        // or value is not taken for a placeholder, as it could be with two chained calls.
        members.append(QStringLiteral("\"%1\":%2").arg(key, value));
    }
    // The temporary UTF-8 bytes live until the end of this statement, and wrapInvoice copies them
    // into its result before that.
    return wrapInvoice(("{" + members.join(",") + "}").toUtf8().constData());
}

} // namespace

TEST(RecordCoding, RoundTripKeepsEveryFieldAndWritesSortedKeys) {
    const AppData data = fullDatabase();
    const QByteArray bytes = encodeAppData(data);
    rapidjson::Document document;
    document.Parse(bytes.constData(), bytes.size());
    ASSERT_FALSE(document.HasParseError());
    expectSortedKeys(document, "");
    EXPECT_EQ(decodeAppData(bytes), data);
    EXPECT_EQ(encodeAppData(decodeAppData(bytes)), bytes) << "a second save writes the same bytes";
}

// Keys that are missing from the file stay missing when it is saved again: an absent list is not
// turned into an empty one, and with no organizations there is no default to choose.
TEST(RecordCoding, EmptyObjectIsTheEmptyDatabaseWithFlagsDown) {
    const AppData data = decodeAppData("{}");
    EXPECT_TRUE(data.organizations.isEmpty());
    EXPECT_FALSE(data.defaultOrganizationId.has_value());
    EXPECT_FALSE(data.expenses.has_value());
    EXPECT_FALSE(data.bankDays.has_value());
    EXPECT_FALSE(data.paymentsMigrationDone || data.vatMigrationDone || data.partialPaidMigrationDone);
    EXPECT_EQ(data.settings, AppSettings());
    const QByteArray bytes = encodeAppData(data);
    EXPECT_FALSE(bytes.contains("\"expenses\""));
    EXPECT_FALSE(bytes.contains("\"bankDays\""));
    EXPECT_FALSE(bytes.contains("\"defaultOrganizationId\""));
}

// The old file format held one organization. With the list empty, that one is moved into it, and
// its id becomes the default even though the file names neither an id nor a default.
TEST(RecordCoding, LegacyOrganizationJoinsTheListAndBecomesDefault) {
    const AppData data = decodeAppData(R"({"organization":{"name":"ООО Старое"},"organizations":[]})");
    ASSERT_EQ(data.organizations.size(), 1);
    EXPECT_EQ(data.organizations[0].name, QStringLiteral("ООО Старое"));
    EXPECT_EQ(data.defaultOrganizationId, data.organizations[0].id);
}

// The name set in the old field does not survive. The default id points to the second
// organization, so the field reads back as B, neither "legacy" nor the first in the list.
TEST(RecordCoding, LegacyKeyCarriesTheResolvedDefaultOrganization) {
    AppData data;
    Organization a, b;
    a.name = QStringLiteral("A");
    b.name = QStringLiteral("B");
    data.organizations = {a, b};
    data.defaultOrganizationId = b.id;
    data.organization.name = QStringLiteral("legacy");
    EXPECT_EQ(decodeAppData(encodeAppData(data)).organization.name, QStringLiteral("B"));
}

// Organizations are read leniently: one without an id is given a fresh one, and missing fields
// take their defaults. Invoices and counterparties are stricter, as the next test shows.
TEST(RecordCoding, EmptyOrganizationObjectTakesDefaults) {
    const AppData data = decodeAppData(R"({"organizations":[{}]})");
    ASSERT_EQ(data.organizations.size(), 1);
    const Organization& org = data.organizations[0];
    EXPECT_FALSE(org.id.isNull());
    EXPECT_EQ(org.directorPost, QStringLiteral("Генеральный директор"));
    EXPECT_EQ(org.defaultVatRate, VatRate::None);
    EXPECT_FALSE(org.logoFileName.has_value());
}

TEST(RecordCoding, BadValuesFailTheWholeFile) {
    // Most are near misses of valid input. The lower-case status shows that matching minds letter
    // case, the invoice line has no unit, the date has no time, and 1.5 is not a whole number of
    // days. The last three ids lack hyphens, contain the non-hex letter G, and stand in braces
    // with one digit short.
    const QByteArray bad[] = {
        "not json",
        "[]",
        R"({"organizations":[{"defaultVatRate":"в т.ч.20%"}]})",
        R"({"settings":{"currency":1}})",
        R"({"settings":{"currency":true}})",
        R"({"settings":{"theme":"Dark"}})",
        R"({"settings":{"email":{"security":"TLS"}}})",
        R"({"settings":{"autoBackup":{"enabled":true}}})",
        R"({"settings":{"nextNumber":"5"}})",
        R"({"invoices":[{"id":"x"}]})",
        R"({"counterparties":[{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"a"}]})",
        invoiceWith({{"status", R"("черновик")"}}),
        invoiceWith({{"vatRate", R"("в т.ч.20%")"}}),
        invoiceWith({{"note", ""}}),
        invoiceWith(
            {{"lines", R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FE","name":"a","qty":1,"price":1}])"}}),
        invoiceWith({{"date", R"("2025-01-02")"}}),
        invoiceWith({{"paymentTermsDays", "1.5"}}),
        invoiceWith({{"id", R"("6F9619FF8B86D011B42D00C04FC964FF")"}}),
        invoiceWith({{"id", R"("6F9619FF-8B86-D011-B42D-00C04FC964FG")"}}),
        invoiceWith({{"id", R"("{6F9619FF-8B86-D011-B42D-00C04FC964F}")"}}),
    };
    for (const QByteArray& bytes : bad) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_THROW(decodeAppData(bytes), DecodeError);
    }
}

// A text that names no known currency, even an empty one, reads as the rouble instead of failing
// the file. Only the type is strict: a number or a boolean in this place is refused by the test
// above.
TEST(RecordCoding, CurrencyReadsLeniently) {
    struct Case {
        const char* stored;
        Currency expected;
    };
    for (const Case& c : {Case{"Рубль (₽)", Currency::Rub}, Case{"", Currency::Rub},
                          Case{"USD", Currency::Rub}, Case{"Тенге (₸)", Currency::Kzt}}) {
        SCOPED_TRACE(c.stored);
        const QByteArray json = QByteArray(R"({"settings":{"currency":")") + c.stored + "\"}}";
        EXPECT_EQ(decodeAppData(json).settings.currency, c.expected);
    }
}

// A missing key and null both mean that no payment list was stored, which is different from a
// stored empty list. Both look empty through paymentList(), but the difference must survive a
// save.
TEST(RecordCoding, PaymentsNullMissingOrEmpty) {
    struct Case {
        QString payments;
        bool present;
    };
    for (const Case& c :
         {Case{QString(), false}, Case{QStringLiteral("null"), false}, Case{QStringLiteral("[]"), true}}) {
        SCOPED_TRACE(c.payments.toStdString());
        // The missing case passes no change at all. An empty value only removes keys that the
        // helper starts with; for payments it would add a key with nothing after the colon.
        const AppData data =
            decodeAppData(c.payments.isEmpty() ? invoiceWith() : invoiceWith({{"payments", c.payments}}));
        ASSERT_EQ(data.invoices.size(), 1);
        EXPECT_EQ(data.invoices[0].payments.has_value(), c.present);
        EXPECT_TRUE(data.invoices[0].paymentList().isEmpty());
        EXPECT_EQ(encodeAppData(data).contains("\"payments\""), c.present);
    }
}

// A key the decoder does not know is skipped, and so is lost on the next save. Fields missing from
// torg12 take empty values and are then written out, so transportNumber appears although the input
// had none. A null comment counts as absent.
TEST(RecordCoding, LenientTorg12AndUnknownKeys) {
    const AppData data = decodeAppData(invoiceWith({{"torg12", R"({"lineExtras":{"K":{"netto":"5"}}})"},
                                                    {"futureKey", R"({"x":1})"},
                                                    {"comment", "null"}}));
    const Invoice& invoice = data.invoices[0];
    ASSERT_TRUE(invoice.torg12.has_value());
    EXPECT_TRUE(invoice.torg12->number.isEmpty());
    EXPECT_FALSE(invoice.torg12->date.has_value());
    EXPECT_EQ(invoice.torg12->lineExtras.value(QStringLiteral("K")).netto, QStringLiteral("5"));
    EXPECT_TRUE(invoice.torg12->lineExtras.value(QStringLiteral("K")).gtd.isEmpty());
    EXPECT_FALSE(invoice.comment.has_value());
    const QByteArray bytes = encodeAppData(data);
    EXPECT_FALSE(bytes.contains("futureKey"));
    EXPECT_TRUE(bytes.contains("\"transportNumber\""));
}

// Moscow is three hours ahead of UTC, so 01:02:03.456 on 1 June is written as 22:02:03 on 31 May.
// The 456 milliseconds are dropped, and the value read back is earlier by just that much. Qt
// compares the instants, so the differing zones do not matter.
TEST(RecordCoding, DatesAreWrittenInUtcWithoutFraction) {
    AppData data;
    BankDay day;
    day.date = QDateTime(QDate(2025, 6, 1), QTime(1, 2, 3, 456), QTimeZone("Europe/Moscow"));
    data.bankDays = QList<BankDay>{day};
    const QByteArray bytes = encodeAppData(data);
    EXPECT_TRUE(bytes.contains("\"2025-05-31T22:02:03Z\"")) << bytes.toStdString();
    EXPECT_EQ(decodeAppData(bytes).bankDays->at(0).date, day.date.addMSecs(-456));
    EXPECT_EQ(parseIsoDate(QStringLiteral("2025-05-31T22:02:03+03:00")),
              QDateTime(QDate(2025, 5, 31), QTime(19, 2, 3), Qt::UTC));
}

// JSON has no number for NaN or infinity, so the encoder must throw instead of producing a file
// that could not be read again.
TEST(RecordCoding, NonFiniteNumberFailsTheEncoding) {
    AppData data;
    Item item;
    item.price = std::nan("");
    data.items = {item};
    EXPECT_THROW(encodeAppData(data), EncodeError);
    data.items[0].price = INFINITY;
    EXPECT_THROW(encodeAppData(data), EncodeError);
}

TEST(RecordCoding, UuidsAreUpperCase) {
    AppData data;
    // QUuid prints itself in lower case, so the encoder has to change the case. No organization
    // has this id, and it is written all the same.
    data.defaultOrganizationId = QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    EXPECT_TRUE(encodeAppData(data).contains("\"6F9619FF-8B86-D011-B42D-00C04FC964FF\""));
}

TEST(RecordCoding, IsoDatesReadStrictly) {
    struct Case {
        const char* text;
        QDateTime expected; // invalid: refused
    };
    const QDate day(2025, 5, 31);
    // An offset is subtracted to reach UTC: 22:02:03 at +0300 is 19:02:03, and 23:30 at -01:00
    // falls at 00:30 on the next day. The refused texts include 29 February in a year that is not
    // a leap year, hour 24, a missing zone, a dot without digits, and digits that are not ASCII,
    // which Qt's own digit test would accept.
    const Case cases[] = {
        {"2025-05-31T22:02:03Z", QDateTime(day, QTime(22, 2, 3), Qt::UTC)},
        {"2025-05-31T22:02:03.5Z", QDateTime(day, QTime(22, 2, 3, 500), Qt::UTC)},
        {"2025-05-31T22:02:03+0300", QDateTime(day, QTime(19, 2, 3), Qt::UTC)},
        {"2025-05-31T22:02:03-01:30", QDateTime(day, QTime(23, 32, 3), Qt::UTC)},
        {"2025-05-31T23:30:00-01:00", QDateTime(QDate(2025, 6, 1), QTime(0, 30), Qt::UTC)},
        {"2025-02-29T00:00:00Z", {}},
        {"2025-05-31T24:00:00Z", {}},
        {"2025-05-31 22:02:03Z", {}},
        {"2025-05-31T22:02:03", {}},
        {"2025-05-31T22:02:03Zx", {}},
        {"2025-05-31T22:02:03.Z", {}},
        {"2025-05-31T22:02Z", {}},
        {"", {}},
        {"٢٠٢٥-05-31T22:02:03Z", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A refused text gives an invalid QDateTime, and Qt treats two invalid ones as equal, so
        // one comparison serves both kinds of case.
        EXPECT_EQ(parseIsoDate(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(RecordCoding, DecodeErrorNamesTheBadValue) {
    // The unit is present and the price is a number, so the quoted quantity is the only fault and
    // the path in the error can point nowhere else. Indexes in the path count from zero.
    const QByteArray bytes = invoiceWith(
        {{"lines",
          R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FE","name":"a","unit":"шт","qty":"1","price":1}])"}});
    try {
        decodeAppData(bytes);
        FAIL() << "decoded";
    } catch (const DecodeError& error) {
        EXPECT_TRUE(error.message.startsWith(QStringLiteral("invoices[0].lines[0].qty: ")))
            << error.message.toStdString();
    }
    try {
        decodeAppData("[]");
        FAIL() << "decoded";
    } catch (const DecodeError& error) {
        // A fault in the document as a whole has no key to name, so the path is a fixed word for
        // the root.
        EXPECT_TRUE(error.message.startsWith(QStringLiteral("корень: "))) << error.message.toStdString();
    }
}

TEST(RecordId, NewIdsAreRandomVersion4AndDistinct) {
    QSet<QUuid> seen;
    for (int i = 0; i < 20000; ++i) {
        const QUuid id = newRecordId();
        // These assertions stop at the first bad id, instead of repeating the same failure
        // thousands of times.
        ASSERT_EQ(id.version(), QUuid::Random);
        ASSERT_EQ(id.variant(), QUuid::DCE);
        seen.insert(id);
    }
    // A set drops duplicates, so its size equals the number of rounds only if no id came twice.
    // With 122 random bits in a version 4 id, a repeat would point to the generator and not to
    // chance.
    EXPECT_EQ(seen.size(), 20000);
}

TEST(RecordCoding, InvalidDateFailsTheEncoding) {
    AppData data;
    Invoice invoice;
    // Set by hand because a new Invoice already encodes without error, as the tests further down
    // rely on.
    invoice.date = QDateTime();
    data.invoices = {invoice};
    EXPECT_THROW(encodeAppData(data), EncodeError);
}

// Qt calls the all-zero id null, but in a file it is a value like any other. Code that used
// isNull() to mean "no id" would drop or replace it, and the last comparison would fail.
TEST(RecordCoding, AllZeroIdIsAnId) {
    const char* zero = R"("00000000-0000-0000-0000-000000000000")";
    const AppData data = decodeAppData(invoiceWith({{"id", zero}, {"counterpartyId", zero}}));
    ASSERT_EQ(data.invoices.size(), 1);
    EXPECT_TRUE(data.invoices[0].id.isNull());
    EXPECT_EQ(data.invoices[0].counterpartyId, QUuid());
    const QByteArray bytes = encodeAppData(data);
    EXPECT_TRUE(bytes.contains(QByteArray("\"id\": ") + zero)) << bytes.toStdString();
    EXPECT_EQ(decodeAppData(bytes), data);
}

TEST(RecordCoding, DecodeErrorTextsNameTheFaultInRussian) {
    struct Case {
        QByteArray bytes;
        QString error;
    };
    // The path depends on the kind of fault: a bad value is reported at its own key, as in
    // invoices[0].number, while a missing key is reported at the object that should hold it, as in
    // invoices[0].
    const Case cases[] = {
        {invoiceWith({{"number", "5"}}), QStringLiteral("invoices[0].number: ожидается строка")},
        {invoiceWith({{"note", ""}}), QStringLiteral("invoices[0]: нет ключа «note»")},
        {invoiceWith({{"status", R"("черновик")"}}),
         QStringLiteral("invoices[0].status: неизвестный статус «черновик»")},
        {R"({"settings": {"stamp": {"widthMM": "40"}}})",
         QStringLiteral("settings.stamp.widthMM: ожидается число")},
        {R"({"settings": {"autoBackup": {"enabled": true}}})",
         QStringLiteral("settings.autoBackup: нет ключа «everyDays»")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        try {
            decodeAppData(c.bytes);
            // Records the failure and goes on, so the remaining cases still run; FAIL() would
            // leave the test here.
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.message, c.error);
        }
    }
}

namespace {

// A data file written into the memory of an earlier text is the same file; that memory is used when it
// is large enough, and grown when it is not.
TEST(RecordCoding, TheDataFileWrittenIntoEarlierMemoryIsTheSame) {
    AppData data;
    for (int i = 0; i < 200; ++i) {
        Invoice invoice;
        invoice.number = QStringLiteral("Б-%1").arg(i);
        invoice.note = QStringLiteral("Договор № %1 «Ромашка»").arg(i);
        data.invoices.append(invoice);
    }
    const QByteArray fresh = encodeAppData(data);
    const struct {
        const char* name;
        qsizetype capacity;
        bool sameMemory;
    } cases[] = {{"large enough", fresh.size() * 2, true}, {"too small", 16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray earlier("old text");
        // Reserving may move the buffer, so the address is taken only afterwards.
        earlier.reserve(c.capacity);
        const char* memory = earlier.constData();
        // The buffer has to be moved in. A copy would share its memory with the variable here, and
        // writing to shared memory makes Qt allocate a new block.
        const QByteArray written = encodeAppData(data, PasswordInFile::Omit, std::move(earlier));
        EXPECT_EQ(written, fresh);
        // Nothing is claimed about the address in the other case, since a block that grows may or
        // may not stay where it was.
        if (c.sameMemory) {
            EXPECT_EQ(written.constData(), memory);
        }
    }
}

} // namespace

namespace {

// Texts that repeat across records (units, notes, statuses) and many that do not, of equal lengths
// and of every kind of character, each read back as its own text.
TEST(RecordCoding, RepeatedAndDistinctTextsReadBackAsTheirOwn) {
    // The phrase is 30 characters long, so this text has 240, far longer than the other notes.
    const QString longText = QStringLiteral("Поставка по договору «Север», ").repeated(8);
    const QStringList units{QStringLiteral("шт"), QStringLiteral("кг"), QStringLiteral("м²"), QString()};
    // These cover characters that JSON must escape, an emoji that takes two UTF-16 units, control
    // characters and an empty text.
    const QStringList notes{QStringLiteral("tab\tquote\"back\\slash"), QStringLiteral("😀 смайл"), longText,
                            QStringLiteral("\u0001\u001f"), QString()};
    AppData data;
    for (int i = 0; i < 12000; ++i) {
        Invoice invoice;
        // Padding to five digits gives 12000 different numbers of the same length, so texts cannot
        // be told apart by length alone.
        invoice.number = QStringLiteral("А-%1").arg(i, 5, 10, QLatin1Char('0'));
        invoice.date = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC);
        invoice.note = notes[i % notes.size()];
        invoice.comment = i % 3 == 0 ? std::optional<QString>(invoice.number) : std::nullopt;
        invoice.status = i % 2 ? InvoiceStatus::Paid : InvoiceStatus::Draft;
        for (int j = 0; j < 3; ++j) {
            InvoiceLine line;
            // 36000 lines share 700 names, so each name comes back about 51 times, spread across
            // many invoices.
            line.name = QStringLiteral("Товар %1").arg((i * 3 + j) % 700);
            line.unit = units[(i + j) % units.size()];
            invoice.lines.append(line);
        }
        data.invoices.append(invoice);
    }
    const QByteArray bytes = encodeAppData(data);
    const AppData read = decodeAppData(bytes);
    ASSERT_EQ(read.invoices.size(), data.invoices.size());
    // Compared one by one so that a failure names the invoice, instead of printing the whole
    // database.
    for (qsizetype i = 0; i < data.invoices.size(); ++i) {
        ASSERT_EQ(read.invoices[i], data.invoices[i]) << "invoice " << i;
    }
    EXPECT_EQ(encodeAppData(read), bytes);
}

} // namespace
