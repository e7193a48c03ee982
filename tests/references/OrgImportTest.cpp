/*
 * Checks how a text card with an organisation's details becomes an Organization and how that is
 * added to the stored data. The parse tests hand text directly to OrgImport::parse and compare
 * single fields, while the fixture tests write a card to a temporary file and go through
 * parseFile, which also has to work out the encoding. OrgImport::apply then adds the result to
 * AppData, binds invoices that have no organisation and sets the default if there is none. Several
 * tests fix which line wins when a label appears twice, and that differs from field to field.
 */
#include "references/OrgImport.h"

#include "model/AppData.h"

#include "ImportTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Repeats several details with different values to show which one is kept. Line ends are mixed,
// and the last line has an INN label without its colon, so it must not disturb the INN read
// earlier.
const QString kCard = QStringLiteral("ООО «Пример»\r\n"
                                     "ИНН: 7701234567\n"
                                     "ИНН: 7709999999\n"
                                     "кпп: 770101001\n"
                                     "КПП: 770102002\n"
                                     "ОГРН: 1027700000001\n"
                                     "р/с 40702810000000000001\n"
                                     "Р/С 40702810000000000002\n"
                                     "Банк получателя ПАО Банк Пример\n"
                                     "БИК 044525225\n"
                                     "Корреспондентский счёт: 30101810400000000225\n"
                                     "125009, г. Москва, ул. Примерная, д. 1\n"
                                     "125010, г. Москва, ул. Другая, д. 2\n"
                                     "ИНН 7700000000\n");

// The organisation as parsed, together with the number of invoices that apply bound to it.
struct Imported {
    Organization org;
    int linked = 0;
};

class OrgImportTest : public TempDataDirTest {
protected:
    // Parses the card and applies it to the fixture's data. When parsing fails, the data stays
    // untouched and the caller gets nullopt, so tests assert has_value before they use the result.
    std::optional<Imported> importCard(const QByteArray& bytes) {
        writeFile(QStringLiteral("card.txt"), bytes);
        const auto org = OrgImport::parseFile(filePath(QStringLiteral("card.txt")));
        EXPECT_TRUE(org.ok()) << org.error().message.toStdString();
        if (!org) {
            return std::nullopt;
        }
        return Imported{org.value(), OrgImport::apply(data, org.value())};
    }

    // Returns an empty string when the card was read, so comparing with a message also fails if no
    // error occurred.
    static QString errorOf(const QString& path) {
        const auto org = OrgImport::parseFile(path);
        return org ? QString() : org.error().message;
    }

    AppData data;
};

} // namespace

TEST(OrgImportParseTest, ReadsLabelledLinesAndTheFallbacks) {
    const Organization org = OrgImport::parse(kCard);
    EXPECT_EQ(org.name, QStringLiteral("ООО «Пример»"));
    // The card names no director; the post is filled in for a company, while the name stays empty.
    EXPECT_EQ(org.directorPost, QStringLiteral("Генеральный директор"));
    EXPECT_TRUE(org.directorName.isEmpty());
    EXPECT_EQ(org.inn, QStringLiteral("7701234567"));
    // The later КПП line replaces the earlier one, whereas the INN and the account above and below
    // keep their first value.
    EXPECT_EQ(org.kpp, QStringLiteral("770102002"));
    EXPECT_EQ(org.ogrn, QStringLiteral("1027700000001"));
    EXPECT_EQ(org.bankAccount, QStringLiteral("40702810000000000001"));
    // Without a colon after the label the whole line is taken as the bank name, label included.
    EXPECT_EQ(org.bankName, QStringLiteral("Банк получателя ПАО Банк Пример"));
    EXPECT_EQ(org.bik, QStringLiteral("044525225"));
    EXPECT_EQ(org.corrAccount, QStringLiteral("30101810400000000225"));
    // An unlabelled line that begins with a postcode serves as the address, and the first such
    // line is kept.
    EXPECT_EQ(org.legalAddress, QStringLiteral("125009, г. Москва, ул. Примерная, д. 1"));
    EXPECT_EQ(org.defaultVatRate, VatRate::None);
}

TEST(OrgImportParseTest, SingleLinesGiveTheirFields) {
    struct Case {
        QString line;
        // A pointer to member lets one table cover different fields. It fits only members whose
        // type is exactly QString.
        QString Organization::*field;
        QString value;
    };
    // A combined label is split at the slash, with or without spaces round it. For accounts, words
    // such as "банка" and the sign № between label and number are left out. "ИНН 7701234567"
    // without a colon fills neither the INN nor, through the fallback for unlabelled lines, the
    // address.
    const Case cases[] = {
        {QStringLiteral("ИНН/КПП: 7701234567/770101001"), &Organization::inn, QStringLiteral("7701234567")},
        {QStringLiteral("ИНН/КПП: 7701234567/770101001"), &Organization::kpp, QStringLiteral("770101001")},
        {QStringLiteral("ИНН / КПП: 7701234567 / 770101001"), &Organization::inn,
         QStringLiteral("7701234567")},
        {QStringLiteral("ИНН / КПП: 7701234567 / 770101001"), &Organization::kpp,
         QStringLiteral("770101001")},
        {QStringLiteral("ИНН/КПП: 7701234567"), &Organization::kpp, QStringLiteral("7701234567")},
        {QStringLiteral("Корреспондентский счет 30101810400000000225"), &Organization::corrAccount,
         QStringLiteral("30101810400000000225")},
        {QStringLiteral("Корреспондентский счет № 30101810400000000225"), &Organization::corrAccount,
         QStringLiteral("30101810400000000225")},
        {QStringLiteral("Корр. счет № 30101810400000000225"), &Organization::corrAccount,
         QStringLiteral("30101810400000000225")},
        {QStringLiteral("Корреспондентский счёт банка: 30101810400000000225"), &Organization::corrAccount,
         QStringLiteral("30101810400000000225")},
        {QStringLiteral("Корреспондентский счёт: нет"), &Organization::corrAccount,
         QStringLiteral("счёт: нет")},
        {QStringLiteral("Расчётный счёт № 40702810000000000001"), &Organization::bankAccount,
         QStringLiteral("40702810000000000001")},
        {QStringLiteral("Корреспондентский: 30101"), &Organization::corrAccount, QStringLiteral("30101")},
        {QStringLiteral("к\\с 30101"), &Organization::corrAccount, QStringLiteral("30101")},
        {QStringLiteral("Номер счёта\t40702"), &Organization::bankAccount, QStringLiteral("40702")},
        {QStringLiteral("ОГРНИП: 304770000000001"), &Organization::ogrn, QStringLiteral("304770000000001")},
        {QStringLiteral("ИНН 7701234567"), &Organization::inn, QString()},
        {QStringLiteral("ИНН 7701234567"), &Organization::legalAddress, QString()},
        {QStringLiteral("Банк: АО Банк"), &Organization::bankName, QStringLiteral("АО Банк")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The first line of a card is its name, so the line under test has to come second.
        const Organization org = OrgImport::parse(QStringLiteral("ООО Пример\n") + c.line);
        EXPECT_EQ(org.*c.field, c.value);
    }
}

TEST(OrgImportParseTest, LabelsMatchInAnyLetterCase) {
    struct Case {
        QString line;
        QString Organization::*field;
    };
    // Each line carries the same number, even in both halves of the combined label, so one
    // comparison serves the whole table. It also shows that the length of a number is not checked:
    // five digits pass as an INN.
    const Case cases[] = {
        {QStringLiteral("Р/С 40702"), &Organization::bankAccount},
        {QStringLiteral("р/с 40702"), &Organization::bankAccount},
        {QStringLiteral("РАСЧЁТНЫЙ СЧЁТ 40702"), &Organization::bankAccount},
        {QStringLiteral("ИНН: 40702"), &Organization::inn},
        {QStringLiteral("инн: 40702"), &Organization::inn},
        {QStringLiteral("Инн/кпп: 40702/40702"), &Organization::inn},
        {QStringLiteral("огрнип: 40702"), &Organization::ogrn},
        {QStringLiteral("Кпп: 40702"), &Organization::kpp},
        {QStringLiteral("К/С 40702"), &Organization::corrAccount},
        {QStringLiteral("КОРР. СЧЁТ 40702"), &Organization::corrAccount},
        {QStringLiteral("бик 40702"), &Organization::bik},
        {QStringLiteral("БАНК: 40702"), &Organization::bankName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const Organization org = OrgImport::parse(QStringLiteral("ООО Пример\n") + c.line);
        EXPECT_EQ(org.*c.field, QStringLiteral("40702"));
    }
}

TEST(OrgImportParseTest, SoleTraderAndTheCutOffLine) {
    // The name line has spaces and a tab around it and is followed by a blank line. Reading stops
    // at the line containing "не используется" in any letter case, so the INN after it must stay
    // empty.
    const Organization trader = OrgImport::parse(QStringLiteral("  ИП Пример\t\n\nБанк получателя: ПАО Банк\n"
                                                                "Банк: АО Другой\nЭтот счёт НЕ используется\n"
                                                                "ИНН: 770123456789\n"));
    EXPECT_EQ(trader.name, QStringLiteral("ИП Пример"));
    EXPECT_TRUE(trader.directorPost.isEmpty());
    // For a sole trader the director's name is the card's name without the leading "ИП", and no
    // post is given.
    EXPECT_EQ(trader.directorName, QStringLiteral("Пример"));
    // A later labelled bank line replaces an earlier one.
    EXPECT_EQ(trader.bankName, QStringLiteral("АО Другой"));
    EXPECT_TRUE(trader.inn.isEmpty());

    // When the very first line ends the reading, the name behind it is not picked up.
    EXPECT_TRUE(OrgImport::parse(QStringLiteral("не используется\nООО Пример\n")).name.isEmpty());
}

TEST_F(OrgImportTest, ReadsEitherEncodingAndBindsInvoicesWithoutAnOrganisation) {
    struct Case {
        const char* label;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"utf-8", kCard.toUtf8()},
        {"utf-8 with byte-order mark", "\xEF\xBB\xBF" + kCard.toUtf8()},
        {"windows-1251", cp1251(kCard)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture lives through the whole loop. Without a reset the second pass would find a
        // default organisation already set and its checks would fail.
        data = AppData();
        Invoice loose;
        Invoice bound;
        bound.organizationId = QUuid::createUuid();
        // Two invoices without an organisation surround one that has another, so linked must be 2
        // and the middle one must keep its id.
        data.invoices = {loose, bound, loose};
        const auto imported = importCard(c.bytes);
        ASSERT_TRUE(imported.has_value());
        // A byte-order mark left in the text would show up here, at the start of the name.
        EXPECT_EQ(imported->org.name, QStringLiteral("ООО «Пример»"));
        EXPECT_EQ(imported->org.inn, QStringLiteral("7701234567"));
        EXPECT_EQ(imported->linked, 2);
        // The comparison covers the whole object, so the organisation must be stored just as it
        // was parsed, with the id that the default and the invoices refer to.
        EXPECT_EQ(data.organizations, QList<Organization>{imported->org});
        EXPECT_EQ(data.defaultOrganizationId, imported->org.id);
        EXPECT_EQ(data.organization, imported->org);
        EXPECT_EQ(data.invoices[0].organizationId, imported->org.id);
        EXPECT_EQ(data.invoices[1].organizationId, bound.organizationId);
    }
}

TEST_F(OrgImportTest, AnExistingDefaultStaysTheDefault) {
    Organization existing;
    existing.name = QStringLiteral("ООО Старое");
    data.organizations = {existing};
    data.defaultOrganizationId = existing.id;
    data.invoices = {Invoice()};
    const auto imported = importCard(QByteArrayLiteral("ИП Новый\nИНН: 770123456789\n"));
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(data.organizations.size(), 2);
    EXPECT_EQ(data.defaultOrganizationId, existing.id);
    // The test never sets data.organization itself, so apply has to bring it in line with the
    // default, here the older organisation.
    EXPECT_EQ(data.organization, existing);
    // The unbound invoice goes to the imported organisation even though a different one is the
    // default.
    EXPECT_EQ(data.invoices[0].organizationId, imported->org.id);
}

TEST_F(OrgImportTest, ACardThatCannotBeUsedSaysWhy) {
    const QString undecodable = QStringLiteral("Текст файла не в UTF-8 и не в Windows-1251");
    const QString nameless = QStringLiteral("В карточке нет названия организации");
    struct Case {
        const char* label;
        QByteArray bytes;
        QString error;
    };
    // Byte 0x98 has no character in Windows-1251, and the Cyrillic bytes before it are not valid
    // UTF-8, so neither decoding works. The other two cards decode well but give no name: one
    // holds only whitespace, the other stops before its name.
    const Case cases[] = {
        {"byte without a character", cp1251(QStringLiteral("ООО Пример\nИНН: 1")) + "\x98", undecodable},
        {"only blank lines", " \n\t\n", nameless},
        {"cut off before the name", "НЕ ИСПОЛЬЗУЕТСЯ\nООО Пример\n", nameless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(QStringLiteral("card.txt"), c.bytes);
        EXPECT_EQ(errorOf(filePath(QStringLiteral("card.txt"))), c.error);
    }
    // A missing file and a directory must give the same message, which ends with the path.
    for (const QString& path : {filePath(QStringLiteral("none.txt")), dataDir()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(errorOf(path), QStringLiteral("Не удалось прочитать файл: ") + path);
    }
}
