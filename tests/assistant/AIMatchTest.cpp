#include "assistant/AIMatch.h"

#include <gtest/gtest.h>

namespace {

// With client = false the record gets notClient, which takes it out of the customer searches;
// otherwise the field keeps its default and the record can be found.
Counterparty customer(const QString& name, bool client = true) {
    Counterparty cp;
    cp.name = name;
    if (!client) {
        cp.notClient = true;
    }
    return cp;
}

Item catalogueItem(const QString& name) {
    Item item;
    item.name = name;
    return item;
}

QString nameOf(const std::optional<Counterparty>& cp) {
    return cp ? cp->name : QStringLiteral("<none>");
}

QString nameOf(const std::optional<Item>& item) {
    return item ? item->name : QStringLiteral("<none>");
}

} // namespace

// The normal form is lower case, with ё folded to е and й to и, accents dropped, full-width
// characters made plain, and a run of signs or whitespace turned into one space, with none at the
// ends. A dash splits words: "Ромашка-Плюс" becomes two. Text made of signs alone becomes empty,
// which the searches must treat as no name at all.
TEST(AIMatchTest, NormalForm) {
    struct Case {
        QString text;
        QString normal;
    };
    // The row with 600 letters guards against cutting a long text: the word after them must still
    // come out, folded to "еж".
    const Case cases[] = {
        {QStringLiteral("ООО „Ромашка-Плюс“,  г. Москва"), QStringLiteral("ооо ромашка плюс г москва")},
        {QStringLiteral("Ёлка"), QStringLiteral("елка")},
        {QStringLiteral("Пакет 105х190!"), QStringLiteral("пакет 105х190")},
        {QStringLiteral("Йод\tи\nвата"), QStringLiteral("иод и вата")},
        {QStringLiteral("ＡＢＣ　１２"), QStringLiteral("abc 12")}, // full-width letters, digits and space
        {QStringLiteral("Café — crème"), QStringLiteral("cafe creme")},
        {QStringLiteral("  «—»  "), QString()},
        {QString(600, QChar(u'Й')) + QStringLiteral(" Ёж"),
         QString(600, QChar(u'и')) + QStringLiteral(" еж")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AIMatch::norm(c.text), c.normal);
    }
    // Tokens are the distinct words of the normal form, so "Пакет" and "пакет" collapse into one
    // and three written words give a set of two.
    EXPECT_EQ(AIMatch::tokens(QStringLiteral("Пакет, пакет ПВД")),
              (QSet<QString>{QStringLiteral("пакет"), QStringLiteral("пвд")}));
    EXPECT_TRUE(AIMatch::tokens(QStringLiteral("!!")).isEmpty());
}

// A customer is found by the words of its name inside a longer request, whatever the case ending:
// "вектору" finds "Торговая компания Вектор", and "альфасервису" in one word finds "Альфа-Сервис".
// When several customers fit, more matched words win first ("вектор плюс" picks "Вектор Плюс"),
// then the closer word, then the earlier place in the list.
TEST(AIMatchTest, BuyerInARequest) {
    struct Case {
        QList<Counterparty> customers;
        QString request;
        QString found;
    };
    const QList<Counterparty> alpha{customer(QStringLiteral("ООО Альфа-Сервис"))};
    // Вектор and Векторснаб appear in both list orders, so the winner must come from the fit and
    // not from its place. In "векторснабу и вектору" the first word that fits is five letters
    // longer than Вектор but one longer than Векторснаб, so Векторснаб wins although an almost
    // exact "вектору" follows.
    const Case cases[] = {
        {alpha, QStringLiteral("счёт для альфа сервис на 10 коробок"), QStringLiteral("ООО Альфа-Сервис")},
        {alpha, QStringLiteral("выставь альфасервису"), QStringLiteral("ООО Альфа-Сервис")},
        {{customer(QStringLiteral("Торговая компания Вектор"))},
         QStringLiteral("счёт вектору"),
         QStringLiteral("Торговая компания Вектор")},
        {{customer(QStringLiteral("Вектор")), customer(QStringLiteral("Вектор Плюс"))},
         QStringLiteral("вектор плюс"),
         QStringLiteral("Вектор Плюс")},
        {{customer(QStringLiteral("Вектор")), customer(QStringLiteral("Векторснаб"))},
         QStringLiteral("вектор"),
         QStringLiteral("Вектор")},
        {{customer(QStringLiteral("Векторснаб")), customer(QStringLiteral("Вектор"))},
         QStringLiteral("вектор"),
         QStringLiteral("Вектор")},
        // The first request word that fits a name word decides its distance, not the closest.
        {{customer(QStringLiteral("Вектор")), customer(QStringLiteral("Векторснаб"))},
         QStringLiteral("векторснабу и вектору"),
         QStringLiteral("Векторснаб")},
        {{customer(QStringLiteral("Векторснаб")), customer(QStringLiteral("Вектор"))},
         QStringLiteral("вектор и векторснабу"),
         QStringLiteral("Вектор")},
        // A full tie keeps the earlier customer.
        {{customer(QStringLiteral("Ромашка Юг")), customer(QStringLiteral("Ромашка Север"))},
         QStringLiteral("ромашка"),
         QStringLiteral("Ромашка Юг")},
        // Short query words never match; a name of legal forms and short words has nothing to match.
        {{customer(QStringLiteral("ИП Ким")), customer(QStringLiteral("АО ТЭК"))},
         QStringLiteral("счёт ип ким ао тэк 100"),
         QStringLiteral("<none>")},
        {{customer(QStringLiteral("Ромашка"), false)},
         QStringLiteral("счёт ромашке"),
         QStringLiteral("<none>")},
        {alpha, QString(), QStringLiteral("<none>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.toStdString());
        EXPECT_EQ(nameOf(AIMatch::detectCounterparty(c.customers, c.request)), c.found);
    }
}

// A word of a legal form names no one in particular: a request with it alone picks no customer.
TEST(AIMatchTest, LegalFormWordsPickNoCustomer) {
    const char16_t* const forms[] = {u"Компания",  u"Фирма",       u"Кооператив",
                                     u"Агентство", u"Предприятие", u"Товарищество"};
    for (const char16_t* form : forms) {
        const QString word = QString::fromUtf16(form);
        SCOPED_TRACE(word.toStdString());
        // The record with the form word stands first, where list order would favour it in a tie.
        // Ромашка can win from second place only if the form word carries no weight.
        const QList<Counterparty> customers{customer(word + QStringLiteral(" Вектор")),
                                            customer(QStringLiteral("Ромашка"))};
        // The request's word as written, and a longer word that begins with it.
        for (const QString& request :
             {QStringLiteral("счёт ") + word.toLower(), word + QStringLiteral("м счета")}) {
            SCOPED_TRACE(request.toStdString());
            EXPECT_EQ(nameOf(AIMatch::detectCounterparty(customers, request)), QStringLiteral("<none>"));
        }
        // Beside the name of another customer, the form word does not win the tie for the first.
        EXPECT_EQ(nameOf(AIMatch::detectCounterparty(customers, word + QStringLiteral(" ромашка"))),
                  QStringLiteral("Ромашка"));
        // The form word is passed over, not the record: its other word still finds it.
        EXPECT_EQ(nameOf(AIMatch::detectCounterparty(customers, word + QStringLiteral(" вектор"))),
                  word + QStringLiteral(" Вектор"));
    }
}

// A record whose name is empty, or nothing but signs, is contained in every text: it matches none.
TEST(AIMatchTest, ARecordWithAnEmptyNameMatchesNoRequest) {
    // Both texts have an empty normal form, one from the start and one after its dash is dropped,
    // so they must behave alike.
    for (const QString& empty : {QString(), QStringLiteral(" — ")}) {
        SCOPED_TRACE(empty.toStdString());
        const QList<Item> items{catalogueItem(empty), catalogueItem(QStringLiteral("Пакет"))};
        EXPECT_EQ(nameOf(AIMatch::item(items, QStringLiteral("пакет майка"))), QStringLiteral("Пакет"));
        EXPECT_EQ(nameOf(AIMatch::item(items, QStringLiteral("коробка"))), QStringLiteral("<none>"));
        const QList<Counterparty> customers{customer(empty), customer(QStringLiteral("Ромашка"))};
        EXPECT_EQ(nameOf(AIMatch::counterparty(customers, QStringLiteral("ооо ромашка"))),
                  QStringLiteral("Ромашка"));
        EXPECT_EQ(nameOf(AIMatch::counterparty(customers, QStringLiteral("вектор"))),
                  QStringLiteral("<none>"));
        EXPECT_EQ(nameOf(AIMatch::detectCounterparty(customers, QStringLiteral("счёт вектору"))),
                  QStringLiteral("<none>"));
    }
}

// The rows cover equality, containment in either direction and shared words. "пакет" lies within
// both bags, so the first in the list is taken, while "ПАКЕТ  105х190." equals the second once
// normalised. "ПВД пакет 105х190" has its words in another order and is contained in no name, but
// all 3 of its words are shared.
TEST(AIMatchTest, ItemForALineName) {
    const QList<Item> bags{catalogueItem(QStringLiteral("Пакет майка 30х60")),
                           catalogueItem(QStringLiteral("Пакет 105х190"))};
    // The queries meant for this list neither contain one of these names nor lie within one, so
    // the shared-word score alone decides. The two names have no word in common, which leaves one
    // candidate for a row.
    const QList<Item> overlap{catalogueItem(QStringLiteral("один два три четыре пять шесть")),
                              catalogueItem(QStringLiteral("альфа бета гамма дельта эпсилон"))};
    struct Case {
        QList<Item> items;
        QString name;
        QString found;
    };
    const Case cases[] = {
        {bags, QStringLiteral("пакет"), QStringLiteral("Пакет майка 30х60")},
        {bags, QStringLiteral("ПАКЕТ  105х190."), QStringLiteral("Пакет 105х190")},
        // The item's name inside the line name.
        {bags, QStringLiteral("Пакет 105х190 прозрачный"), QStringLiteral("Пакет 105х190")},
        {{catalogueItem(QStringLiteral("Пакет ПВД 105х190 прозрачный"))},
         QStringLiteral("ПВД пакет 105х190"),
         QStringLiteral("Пакет ПВД 105х190 прозрачный")},
        // 3 of 5 query words shared (0.6) is enough; 2 of 4 and 3 of 6 (0.5) are not.
        {overlap, QStringLiteral("альфа бета гамма икс игрек"),
         QStringLiteral("альфа бета гамма дельта эпсилон")},
        {overlap, QStringLiteral("альфа бета икс игрек"), QStringLiteral("<none>")},
        {overlap, QStringLiteral("один два три икс игрек зет"), QStringLiteral("<none>")},
        {bags, QStringLiteral("…"), QStringLiteral("<none>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(nameOf(AIMatch::item(c.items, c.name)), c.found);
    }
}

// The query has 5 words. The first item shares 3 of them (0.6) and would be enough by itself, but
// the other two share 4 (0.8). Between those equals the earlier one stays, so a later item has to
// score strictly higher to replace it.
TEST(AIMatchTest, OverlapPrefersTheHigherScoreThenTheEarlierItem) {
    const QList<Item> items{catalogueItem(QStringLiteral("а б в")), catalogueItem(QStringLiteral("а б в г")),
                            catalogueItem(QStringLiteral("б в г а"))};
    EXPECT_EQ(nameOf(AIMatch::item(items, QStringLiteral("г в а б д"))), QStringLiteral("а б в г"));
}

TEST(AIMatchTest, CustomerForAName) {
    // The supplier's name equals the query "склад" exactly and also begins the word "Складов". The
    // last row therefore shows that a record marked notClient is passed over even on an exact
    // match.
    const QList<Counterparty> customers{customer(QStringLiteral("Склад"), false),
                                        customer(QStringLiteral("ООО „Ромашка“")),
                                        customer(QStringLiteral("ИП Складов"))};
    struct Case {
        // Absent means that no name was given, which is a different input from an empty string,
        // though both must find no one.
        std::optional<QString> name;
        QString found;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("<none>")},
        {QString(), QStringLiteral("<none>")},
        {QStringLiteral(" \t "), QStringLiteral("<none>")},
        {QStringLiteral("ооо ромашка"), QStringLiteral("ООО „Ромашка“")},
        {QStringLiteral("Ромашка"), QStringLiteral("ООО „Ромашка“")},
        // The supplier "Склад" is no customer: containment finds the customer after it.
        {QStringLiteral("склад"), QStringLiteral("ИП Складов")},
    };
    for (const Case& c : cases) {
        // The absent name gets a text of its own, so its trace can be told from that of the empty
        // string.
        SCOPED_TRACE(c.name.value_or(QStringLiteral("<absent>")).toStdString());
        EXPECT_EQ(nameOf(AIMatch::counterparty(customers, c.name)), c.found);
    }
}
