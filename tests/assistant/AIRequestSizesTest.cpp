#include "assistant/AIRequestSizes.h"

#include <gtest/gtest.h>

using AIInvoiceFromPlan::SizeQty;

namespace {

std::map<int, SizeQty> sizes(std::initializer_list<std::pair<const int, SizeQty>> entries) {
    return std::map<int, SizeQty>(entries);
}

} // namespace

TEST(AIRequestSizesTest, SizesWithTheirQuantities) {
    struct Case {
        const char16_t* request;
        std::map<int, SizeQty> expected;
    };
    const Case cases[] = {
        {u"", {}},
        {u"счёт ромашке на пакеты", {}},
        // Nothing follows the size, and «пакета» is not «пакет».
        {u"50 штук пакета 105х190", {}},
        {u"пакет 105х190 — 500 шт", sizes({{105, {500, std::nullopt}}})},
        {u"105х190 1 000 шт, 160х250 300 шт",
         sizes({{105, {1000, std::nullopt}}, {160, {300, std::nullopt}}})},
        {u"160х250 300 шт и 105х190 20 шт", sizes({{105, {20, std::nullopt}}, {160, {300, std::nullopt}}})},
        {u"пакет 40х60 100 шт", {}},
        {u"105х190 по 50 мм 300 шт", sizes({{105, {300, 50}}})},
        {u"105х190 50мм 300 шт", sizes({{105, {300, 50}}})},
        // Ordinal endings, with or without a dash or a space.
        {u"160й 20 шт", sizes({{160, {20, std::nullopt}}})},
        {u"160-го 5 шт", sizes({{160, {5, std::nullopt}}})},
        {u"120 ми — 7", sizes({{120, {7, std::nullopt}}})},
        {u"90—е 3", sizes({{90, {3, std::nullopt}}})},
        {u"160 еще 5", {}},
        // After «пакет» or «мешок».
        {u"пакет 160 200 шт", sizes({{160, {200, std::nullopt}}})},
        {u"мешок 120 мм 5 шт", sizes({{120, {5, std::nullopt}}})},
        {u"пакеты 160 200 шт", {}},
        // Upper case is lowered first, so Х is х; a Latin x names no size.
        {u"ПАКЕТ 105Х190 500 ШТ", sizes({{105, {500, std::nullopt}}})},
        {u"105x190 500 шт", {}},
        // Four digits, or a size after a digit or an х, is no size.
        {u"1050х190 5 шт", {}},
        {u"50х105х190 5 шт", sizes({{50, {5, std::nullopt}}})},
        // 0, measures and a number after + or х are no quantities; the next number is.
        {u"105х190 0 шт", {}},
        {u"105х190 20 см 30 шт", sizes({{105, {30, std::nullopt}}})},
        {u"105х190 (10+2) 5 шт", sizes({{105, {5, std::nullopt}}})},
        {u"105х190 10 х 2 шт", sizes({{105, {2, std::nullopt}}})},
        {u"105х190 30 mm 4", sizes({{105, {4, std::nullopt}}})},
        // The quantity stays inside the size's phrase.
        {u"105х190. итого 5 шт", {}},
        {u"105х190; 5 шт", {}},
        {u"105х190\n5 шт", {}},
        // The first mention with a quantity wins.
        {u"105х190 500 шт, 105х190 700 шт", sizes({{105, {500, std::nullopt}}})},
        {u"105х190, потом 105х190 7 шт", sizes({{105, {7, std::nullopt}}})},
        {u"105й 8 шт, пакет 105 9 шт", sizes({{105, {8, std::nullopt}}})},
        // Digits of other scripts do not read.
        {u"١٠٥х190 5 шт", {}},
        {u"105х190 ٥ шт", {}},
    };
    for (const Case& c : cases) {
        const QString request = QString::fromUtf16(c.request);
        SCOPED_TRACE(request.toStdString());
        const std::map<int, SizeQty> found = AIInvoiceFromPlan::sizeQtyPairs(request);
        ASSERT_EQ(found.size(), c.expected.size());
        for (const auto& [size, qty] : c.expected) {
            ASSERT_TRUE(found.contains(size)) << size;
            EXPECT_EQ(found.at(size).qty, qty.qty) << size;
            EXPECT_EQ(found.at(size).mm, qty.mm) << size;
        }
    }
}

TEST(AIRequestSizesTest, SizeOfAName) {
    struct Case {
        const char16_t* name;
        std::optional<int> size;
    };
    const Case cases[] = {
        {u"Пакет ПВД 105х190", 105},
        {u"Пакет 40х60", 40},
        {u"Мешок 120х60х40", 120},
        {u"Пакет ПВД 105Х190", std::nullopt},
        {u"Пакет ПВД 105x190", std::nullopt},
        {u"Пакет 1050х190", std::nullopt},
        {u"Пакет 105х", std::nullopt},
        {u"Пакет 105 х 190", std::nullopt},
        {u"Коробка", std::nullopt},
        {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(AIInvoiceFromPlan::itemSize(name), c.size);
    }
}
