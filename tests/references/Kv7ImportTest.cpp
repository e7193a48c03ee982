/*
 * Exercises the scan of raw backup bytes for company records and the step that turns its results
 * into counterparties. The first group of tests builds byte strings with Record and passes them
 * straight to Kv7Import::parse, whose map is keyed by INN. The second group writes the bytes to a
 * file in a temporary directory, reads them through parseFile and gives the entries to apply,
 * which changes the AppData held by the fixture. Expected values depend on Record's defaults, so
 * changing a default affects the tests that override only some of its fields.
 */
#include "references/Kv7Import.h"

#include "model/AppData.h"

#include "ImportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Seven fixed characters followed by four letters or digits. A marker whose last four characters
// break that rule starts no record, as a later test checks with a space in the last place.
const QByteArray kMarker = QByteArrayLiteral("01lPrClAB12");

// Two bytes of any value, the length, the Windows-1251 text.
QByteArray field(const QByteArray& text) {
    // The length is a single byte, so a text of more than 255 bytes would be written with a
    // wrapped length. The two leading bytes carry no meaning for the scan.
    return QByteArray("\x01\x02", 2) + char(text.size()) + text;
}
// Encodes before measuring, so that the length byte counts Windows-1251 bytes, one for each
// Cyrillic letter, and not the two that UTF-8 would take.
QByteArray field(const QString& text) {
    return field(cp1251(text));
}

// One valid record by default; a test overrides just the part it is about. The defaults agree with
// each other: the KPP begins with 77 like the INN, and the OGRN has thirteen digits and starts
// with 1.
struct Record {
    QString shortName = QStringLiteral("Ромашка");
    QByteArray inn = "7701234567";
    QByteArray numbers = "770101001 1027700000001";
    // Raw bytes instead of text, so that a test can place several fields, a damaged one or none at
    // all between the marker and the address.
    QByteArray afterMarker = field(QStringLiteral("ООО «Ромашка»"));
    QString address = QStringLiteral("Адрес: 125009, Российская Федерация, г. Москва, ул. Примерная, д. 1");
    QByteArray marker = kMarker;

    QByteArray bytes() const {
        // The short name, INN and numbers stand before the marker, the full name and address after
        // it. The space and the zero bytes keep the digit runs apart from each other and from the
        // marker, which itself begins with digits.
        return QByteArray(8, '\0') + field(shortName) + QByteArray("\x05\x06\x07\x08", 4) + inn + ' ' +
               numbers + QByteArray(2, '\0') + marker + afterMarker + field(address) + QByteArray(3, '\0');
    }
};

Kv7Import::Found found(const char* inn, std::optional<QString> name, std::optional<QString> shortName,
                       std::optional<QString> kpp, std::optional<QString> ogrn,
                       std::optional<QString> address) {
    return Kv7Import::Found{QString::fromLatin1(inn), name, shortName, kpp, ogrn, address};
}

// The address as the scan returns it, with the "Адрес: " label of Record::address removed.
const QString kAddress = QStringLiteral("125009, Российская Федерация, г. Москва, ул. Примерная, д. 1");

} // namespace

TEST(Kv7ScanTest, ReadsARecordAroundItsMarker) {
    const auto map = Kv7Import::parse(Record().bytes());
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map.value(QStringLiteral("7701234567")),
              found("7701234567", QStringLiteral("ООО «Ромашка»"), QStringLiteral("Ромашка"),
                    QStringLiteral("770101001"), QStringLiteral("1027700000001"), kAddress));
}

TEST(Kv7ScanTest, FindsTheInnAndTheNumbersByTheirRules) {
    struct Case {
        const char* label;
        QByteArray inn;
        QByteArray numbers;
        const char* expectedInn; // nullptr: no entry
        std::optional<QString> kpp;
        std::optional<QString> ogrn;
    };
    // An INN's first two digits decide which KPP fits. For 5001234567 the first nine-digit run,
    // 770101001, does not fit, and the fitting 500101001 after it is not tried, so the KPP stays
    // absent. Of two possible INNs the one closer to the marker wins.
    const Case cases[] = {
        {"eleven digits are no INN", "77012345678", "770101001", nullptr, {}, {}},
        {"the nearer of two runs",
         "7701234567 5009999999",
         "500101001",
         "5009999999",
         QStringLiteral("500101001"),
         {}},
        {"first nine-digit run only", "5001234567", "770101001 500101001", "5001234567", {}, {}},
        {"97 takes a 77 KPP", "9701234567", "770101001", "9701234567", QStringLiteral("770101001"), {}},
        {"KPP glued to digits is not free",
         "7701234567",
         "770101001-",
         "7701234567",
         QStringLiteral("770101001"),
         {}},
        {"twelve digits: no KPP, OGRNIP from 3",
         "770123456789",
         "770101001 1027700000001 304770000000001",
         "770123456789",
         {},
         QStringLiteral("304770000000001")},
        {"OGRN must start with 1",
         "7701234567",
         "3027700000001 1027700000002",
         "7701234567",
         {},
         QStringLiteral("1027700000002")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Record record;
        record.inn = c.inn;
        record.numbers = c.numbers;
        const auto map = Kv7Import::parse(record.bytes());
        // Without an INN there is no key to store the record under, so the whole record is
        // dropped, not just the number. Nothing else can be compared, and first() on an empty map
        // would be invalid.
        if (c.expectedInn == nullptr) {
            EXPECT_TRUE(map.isEmpty());
            continue;
        }
        ASSERT_EQ(map.keys(), QStringList{QString::fromLatin1(c.expectedInn)});
        EXPECT_EQ(map.first().kpp, c.kpp);
        EXPECT_EQ(map.first().ogrn, c.ogrn);
    }
}

TEST(Kv7ScanTest, ARunCutByTheWindowIsNotFree) {
    // Eleven digits whose first lies just outside the 160 bytes before the marker.
    const QByteArray bytes = QByteArray(4, 'x') + "77012345678" + QByteArray(159 - 10, 'x') + kMarker +
                             field(QStringLiteral("ООО Вектор"));
    // Guards the arithmetic of the input: 11 digits and 149 filler bytes put the start of the run
    // exactly 160 bytes before the marker.
    ASSERT_EQ(bytes.indexOf(kMarker) - bytes.indexOf("77012345678"), 160);
    EXPECT_TRUE(Kv7Import::parse(bytes).isEmpty());
    // Dropping five bytes removes the four fillers and the first digit. The remaining ten digits
    // now begin the data, with no digit before them, and count as an INN.
    EXPECT_EQ(Kv7Import::parse(bytes.mid(5)).keys(), QStringList{QStringLiteral("7012345678")});
}

TEST(Kv7ScanTest, AMarkerWithoutFourLettersOrDigitsIsNoRecord) {
    Record broken;
    // The length stays the same as in the valid marker, so only the space in the last place makes
    // the difference. The good record behind it must still be found.
    broken.marker = "01lPrClAB1 ";
    Record good;
    good.inn = "5001234567";
    good.numbers = "500101001";
    const auto map = Kv7Import::parse(broken.bytes() + good.bytes());
    EXPECT_EQ(map.keys(), QStringList{QStringLiteral("5001234567")});
}

TEST(Kv7ScanTest, RecordsWithTheSameInnFillEachOthersGaps) {
    Record first;
    // The first record has a name and short name but no KPP or OGRN. These two come from the
    // second record, while the names already present are kept over the second record's different
    // ones.
    first.numbers = "";
    first.address = QStringLiteral("нет");
    Record second;
    second.afterMarker = field(QStringLiteral("ООО Другое имя"));
    second.shortName = QStringLiteral("Другое");
    const auto map = Kv7Import::parse(first.bytes() + second.bytes());
    ASSERT_EQ(map.size(), 1);
    EXPECT_EQ(map.first(), found("7701234567", QStringLiteral("ООО «Ромашка»"), QStringLiteral("Ромашка"),
                                 QStringLiteral("770101001"), QStringLiteral("1027700000001"), std::nullopt));
}

TEST(Kv7ScanTest, NamesAndAddressesMustReadLikeThem) {
    struct Case {
        const char* label;
        QByteArray afterMarker;
        QString address;
        std::optional<QString> name;
        std::optional<QString> expectedAddress;
    };
    // Name and address are checked by content, not by position alone. In the one-byte step case,
    // 07 00 00 gives a zero length and fails; one byte further, 00 00 0A announces ten bytes,
    // which is exactly "ООО Вектор". Byte 0x98 has no character in Windows-1251. The refused short
    // address has seven digits, as many as kAddress, but lacks the 19 letters of "Российская
    // Федерация" that lower their share.
    const Case cases[] = {
        {"a mostly digit field is passed over",
         field(QStringLiteral("1234567 ООО")) + field(QStringLiteral("ООО Вектор")), kAddress,
         QStringLiteral("ООО Вектор"), kAddress},
        {"a stray quote before a quoted name", field(QStringLiteral("\"ООО \"Ромашка\"")), kAddress,
         QStringLiteral("ООО \"Ромашка\""), kAddress},
        {"leading signs go", field(QStringLiteral(" -- ООО Вектор ")),
         QStringLiteral("Юридический адрес: ") + kAddress, QStringLiteral("ООО Вектор"), kAddress},
        {"a byte outside the code page", field(cp1251(QStringLiteral("ООО Век")) + "\x98"), kAddress,
         std::nullopt, std::nullopt},
        {"a field that fails is stepped over by one byte",
         QByteArray("\x07\x00\x00\x0A", 4) + cp1251(QStringLiteral("ООО Вектор")), kAddress,
         QStringLiteral("ООО Вектор"), kAddress},
        {"too many digits in a short address", field(QStringLiteral("ООО Вектор")),
         QStringLiteral("Адрес: 125009, г. Москва, ул. Примерная, д. 1"), QStringLiteral("ООО Вектор"),
         std::nullopt},
        {"Latin letters only", field(QStringLiteral("ООО Вектор")),
         QStringLiteral("ul. Primernaya, d. 1, Moscow"), QStringLiteral("ООО Вектор"), std::nullopt},
        {"line breaks and trailing commas", field(QStringLiteral("ООО Вектор")),
         QStringLiteral("  Адрес:\r\n125009,  Российская Федерация, г. Москва,\nул. Примерная, д. 1, ,"),
         QStringLiteral("ООО Вектор"), kAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Record record;
        record.afterMarker = c.afterMarker;
        record.address = c.address;
        const auto map = Kv7Import::parse(record.bytes());
        ASSERT_EQ(map.size(), 1);
        EXPECT_EQ(map.first().name, c.name);
        EXPECT_EQ(map.first().address, c.expectedAddress);
    }
}

TEST(Kv7ScanTest, ACutRecordKeepsTheFieldsInsideTheFile) {
    const QByteArray whole = Record().bytes();
    const qsizetype marker = whole.indexOf(kMarker);
    // Tries each possible cut, from an empty input to the whole record.
    for (qsizetype length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const auto map = Kv7Import::parse(whole.left(length));
        // The marker has to be complete before a record exists. From then on the fields in front
        // of it are all present, so they must be read whatever is missing behind; name and address
        // depend on the cut and are not compared.
        if (length < marker + kMarker.size()) {
            EXPECT_TRUE(map.isEmpty());
        } else {
            ASSERT_EQ(map.size(), 1);
            EXPECT_EQ(map.first().kpp, QStringLiteral("770101001"));
            EXPECT_EQ(map.first().shortName, QStringLiteral("Ромашка"));
        }
    }
}

TEST(Kv7ScanTest, OkNameAndNorm) {
    struct Case {
        QString text;
        bool ok;
    };
    // One digit among the 13 characters of "ООО Ромашка 2" is accepted, two among the ten of
    // "АБВГДЕЖ 12" are not. Digits of other scripts do not make a name, and neither does text
    // containing the start of a marker.
    const Case cases[] = {
        {QStringLiteral("ООО «Ромашка»"), true}, {QStringLiteral(" И "), false},
        {QStringLiteral("12345"), false},        {QStringLiteral("٣٤"), false},
        {QStringLiteral("ООО 01lPrCl"), false},  {QStringLiteral("ООО Ромашка 2"), true},
        {QStringLiteral("АБВГДЕЖ 12"), false},   {QStringLiteral("A&B+C'D_E/F(G)-H.,\""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Kv7Import::okName(c.text), c.ok);
    }
    // Normalising lowers the case and removes whitespace inside the text as well as around it,
    // including tabs and no-break spaces.
    EXPECT_EQ(Kv7Import::norm(QStringLiteral(" ООО\tРо машка\u00A0")), QStringLiteral("оооромашка"));
}

class Kv7ImportTest : public TempDataDirTest {
protected:
    Kv7ImportReport importBytes(const QByteArray& bytes) {
        writeFile(QStringLiteral("kelvara.fbk"), bytes);
        return importFile();
    }

    // Reads the file again each time, so a test can call it after importBytes to repeat an import
    // on the data already changed. On a read error it records a failure and returns -1 counts,
    // which no expected result equals.
    Kv7ImportReport importFile() {
        const auto entries = Kv7Import::parseFile(filePath(QStringLiteral("kelvara.fbk")));
        EXPECT_TRUE(entries.ok()) << entries.error().message.toStdString();
        return entries ? Kv7Import::apply(data, entries.value()) : Kv7ImportReport{-1, -1};
    }

    // An empty string means that the file was read without an error.
    static QString errorOf(const QString& path) {
        const auto entries = Kv7Import::parseFile(path);
        return entries ? QString() : entries.error().message;
    }

    // A record with no KPP or OGRN, so that the entries differ in INN and full name alone.
    static QByteArray party(const char* inn, const QString& name) {
        Record record;
        record.inn = inn;
        record.numbers = "";
        record.afterMarker = field(name);
        return record.bytes();
    }

    AppData data;
};

TEST_F(Kv7ImportTest, AddsUnknownPartiesSortedByNameAndSkipsKnownOnes) {
    Organization own;
    own.inn = QStringLiteral("7700000001");
    data.organizations = {own};
    Counterparty known;
    // Differs from "ООО Известный" in case and spacing, and in INN too, so that party can be
    // skipped only through the normalised name.
    known.name = QStringLiteral("ооо   известный");
    known.inn = QStringLiteral("7700000099");
    data.counterparties = {known};

    const QByteArray bytes = party("7700000001", QStringLiteral("ООО Своя")) +
                             party("7700000002", QStringLiteral("ООО Яблоко")) +
                             party("7700000003", QStringLiteral("ООО Абрикос")) +
                             party("7700000004", QStringLiteral("ООО Известный")) +
                             party("7700000099", QStringLiteral("ООО Иное имя")) +
                             party("7700000005", QStringLiteral("ооо абрикос"));
    // Skipped are the user's own organisation, the known name and the known INN. "ооо абрикос" is
    // added although "ООО Абрикос" comes from the same file: names are compared with what was
    // stored before the import.
    const auto result = importBytes(bytes);
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(result.skipped, 3);
    ASSERT_EQ(data.counterparties.size(), 4);
    // New entries go behind the stored one, sorted case-sensitively, so capital letters come
    // before small ones.
    EXPECT_EQ(data.counterparties[1].name, QStringLiteral("ООО Абрикос"));
    EXPECT_EQ(data.counterparties[2].name, QStringLiteral("ООО Яблоко"));
    EXPECT_EQ(data.counterparties[3].name, QStringLiteral("ооо абрикос"));
    const Counterparty& added = data.counterparties[1];
    EXPECT_EQ(added.inn, QStringLiteral("7700000003"));
    EXPECT_EQ(added.address, kAddress);
    EXPECT_TRUE(added.kpp.isEmpty());
    EXPECT_FALSE(added.ogrn || added.bankName || added.notClient);

    // Now each of the six parties matches something stored, so a repeated import changes nothing.
    const auto again = importFile();
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.skipped, 6);
}

TEST_F(Kv7ImportTest, FallsBackToTheShortNameAndSkipsEntriesWithoutAName) {
    Record shortOnly;
    shortOnly.afterMarker = QByteArray(3, '\0');
    // Copied after the full name was removed, so this record lacks it as well.
    Record nameless = shortOnly;
    nameless.inn = "5001234567";
    // A lone digit is not accepted as a name, which leaves this entry with neither name; it counts
    // as skipped.
    nameless.shortName = QStringLiteral("1");
    const auto result = importBytes(shortOnly.bytes() + nameless.bytes());
    EXPECT_EQ(result.added, 1);
    EXPECT_EQ(result.skipped, 1);
    ASSERT_EQ(data.counterparties.size(), 1);
    EXPECT_EQ(data.counterparties[0].name, QStringLiteral("Ромашка"));
    EXPECT_EQ(data.counterparties[0].kpp, QStringLiteral("770101001"));
    EXPECT_EQ(data.counterparties[0].ogrn, QStringLiteral("1027700000001"));
}

TEST_F(Kv7ImportTest, ReportsUnreadableFilesAndFilesWithoutRecords) {
    // Has the fixed part of a marker but not the four characters after it, so the file is readable
    // yet yields no record.
    writeFile(QStringLiteral("archive.zip"), "PK\x03\x04 01lPrCl");
    EXPECT_EQ(
        errorOf(filePath(QStringLiteral("archive.zip"))),
        QStringLiteral("Записи контрагентов не найдены (ожидается Firebird-бэкап Kelvara 7, не архив)"));
    // A directory exists but cannot be read as a file, and gives the same message as a missing
    // path.
    for (const QString& path : {filePath(QStringLiteral("none.fbk")), dataDir()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(errorOf(path), QStringLiteral("Не удалось прочитать файл: ") + path);
    }
}
