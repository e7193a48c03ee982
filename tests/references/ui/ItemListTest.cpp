/*
 * Checks the list logic behind the item reference without opening a window: searching, reading and
 * writing prices, collecting new items from invoices, and placing copies. Small builders make
 * items, invoices and invoice lines, which go straight to the static functions of ItemList, and
 * the results are compared mostly as lists of names. The price tests belong together, because text
 * written by priceText has to come back through editorPrice as the same number.
 */
#include "references/ui/ItemList.h"

#include <gtest/gtest.h>

namespace {

Item item(const QString& name, const QString& unit = QStringLiteral("шт"), double price = 0) {
    Item i;
    i.name = name;
    i.unit = unit;
    i.price = price;
    return i;
}

QStringList names(const QList<Item>& items) {
    QStringList out;
    for (const Item& i : items) {
        out.append(i.name);
    }
    return out;
}

// The time is fixed at noon, so two invoices of the same day tie exactly and only their order in
// the list can decide between them.
Invoice invoiceOn(const QDate& day, const QList<InvoiceLine>& lines) {
    Invoice invoice;
    invoice.date = QDateTime(day, QTime(12, 0));
    invoice.lines = lines;
    return invoice;
}

InvoiceLine line(const QString& name, const QString& unit, double price) {
    InvoiceLine l;
    l.name = name;
    l.unit = unit;
    l.price = price;
    return l;
}

TEST(ItemListTest, SearchMatchesTheNameInAnyCase) {
    const QList<Item> all{item(QStringLiteral("Болт М8")),
                          item(QStringLiteral("Гайка"), QStringLiteral("болт")),
                          item(QStringLiteral("БОЛТ"))};
    struct Case {
        const char* query;
        QStringList expected;
    };
    // The query is not trimmed: " бол" finds nothing, because no name has a space before those
    // letters. "Гайка" has the unit "болт" and still stays out of the result for "бол", so units
    // are not searched.
    for (const Case& c : {Case{"бол", {"Болт М8", "БОЛТ"}}, Case{"", {"Болт М8", "Гайка", "БОЛТ"}},
                          Case{" бол", {}}, Case{"м8", {"Болт М8"}}}) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(names(ItemList::rows(all, QString::fromUtf8(c.query))), c.expected);
    }
}

TEST(ItemListTest, TypedPricesReadStrictly) {
    struct Case {
        const char* text;
        double addRow;
        double editor; // the previous price is 99
    };
    // The two readers differ on bad text: the add row falls back to 0, the editor to the previous
    // price. They also differ on surrounding spaces, where " 7,25 " is 0 for the first and 7.25
    // for the second. A negative number is readable and becomes 0 in both.
    const QList<Case> cases{
        {"12,5", 12.5, 12.5}, {"150", 150, 150}, {" 7,25 ", 0, 7.25}, {"-3", 0, 0},
        {"abc", 0, 99},       {"", 0, 99},       {"inf", 0, 99},      {"nan", 0, 99},
        {"-inf", 0, 99},      {"1e999", 0, 99},  {"1e3", 1000, 1000}, {"1.234,56", 0, 99},
        {"12 000", 0, 99},    {"0x10", 0, 99},   {".5", 0.5, 0.5},    {"12abc", 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ItemList::addRowPrice(QString::fromUtf8(c.text)), c.addRow);
        EXPECT_EQ(ItemList::editorPrice(QString::fromUtf8(c.text), 99), c.editor);
    }
}

// Whole prices lose their decimals; the others keep those they are stored with, so that the editor
// saving its field unchanged gives back the same price.
TEST(ItemListTest, PriceTextDropsTheDecimalsOfWholePricesAndKeepsTheOthers) {
    struct Case {
        double price;
        const char* text;
    };
    for (const Case& c :
         {Case{150, "150"}, Case{150.5, "150.50"}, Case{0, "0"}, Case{0.5, "0.50"}, Case{1.999, "1.999"},
          Case{45.125, "45.125"}, Case{0.0001, "0.0001"}, Case{1e20, "100000000000000000000.00"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ItemList::priceText(c.price), QString::fromUtf8(c.text));
        // The fallback of -1 equals none of the prices above, so text that could not be read back
        // would fail here.
        EXPECT_EQ(ItemList::editorPrice(ItemList::priceText(c.price), -1), c.price);
    }
}

TEST(ItemListTest, FillingTakesTheLatestPriceOncePerNameAndUnit) {
    AppData data;
    data.invoices = {
        invoiceOn(QDate(2024, 3, 5), {line(QStringLiteral("Пакет"), QStringLiteral("шт"), 12),
                                      line(QStringLiteral("  "), QString(), 1)}),
        invoiceOn(QDate(2024, 3, 1), {line(QStringLiteral("Пакет"), QStringLiteral("шт"), 10),
                                      line(QStringLiteral("Коробка 10"), QStringLiteral("уп"), 5),
                                      line(QStringLiteral("Коробка 9"), QStringLiteral("уп"), 4)}),
        invoiceOn(QDate(2024, 3, 5), {line(QStringLiteral("пакет "), QString(), 13)}),
    };
    // "Пакет" at 12, "Пакет" at 10 and "пакет " at 13 are one item, since case and outer spaces
    // are ignored and an empty unit counts as "шт". Of the two lines dated 5 March the later in
    // the list wins, giving 13 and its spelling. The blank name is skipped, and 9 sorts before 10
    // by number.
    const QList<Item> added = ItemList::newFromInvoices(data);
    EXPECT_EQ(names(added), (QStringList{"Коробка 9", "Коробка 10", "пакет"}));
    EXPECT_EQ(added.last().price, 13);
    EXPECT_EQ(added.last().unit, QStringLiteral("шт"));

    data.items = {item(QStringLiteral("Пакет"), QStringLiteral("шт"), 1),
                  item(QStringLiteral("Коробка 9"), QStringLiteral("уп")),
                  item(QStringLiteral("Коробка 10"), QStringLiteral("УП"))};
    // Known items are matched by name and unit in any case ("УП" equals "уп"). A differing price,
    // 1 against 13, does not make an item new.
    EXPECT_TRUE(ItemList::newFromInvoices(data).isEmpty());
    EXPECT_EQ(ItemList::fillMessage(0), QStringLiteral("Все позиции из счетов уже есть в номенклатуре."));
    EXPECT_EQ(ItemList::fillMessage(3), QStringLiteral("Добавлено позиций: 3."));
}

TEST(ItemListTest, CopiesGoRightAfterTheirOriginal) {
    QList<Item> items{item(QStringLiteral("А")), item(QStringLiteral("Б")), item(QStringLiteral("В"))};
    ItemList::insertAfter(items, items.at(1).id, item(QStringLiteral("Б2")));
    // An id that is not in the list puts the new item at the end.
    ItemList::insertAfter(items, QUuid::createUuid(), item(QStringLiteral("Г")));
    EXPECT_EQ(names(items), (QStringList{"А", "Б", "Б2", "В", "Г"}));
}

} // namespace
