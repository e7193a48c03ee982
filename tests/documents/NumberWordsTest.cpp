/*
 * Runs the Russian number speller through tables of values and exact expected phrases, from whole
 * money amounts down to a single group of three digits. The money tables pass a currency's word
 * forms and a number of fraction digits to one call, which speaks the whole part and leaves the
 * fraction in digits. Lower tests call the whole-number, plural and group functions directly, so a
 * failure there narrows down a failure in an amount. Input that has no words is expected to give
 * an empty string.
 */
#include "documents/NumberWords.h"
#include "model/Enums.h"

#include "documents/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct AmountCase {
    double value;
    const char* text;
};

// Holds the currency and the two fraction digits fixed, so the rows vary in nothing but the value:
// 1234.5 becomes 1234 roubles and "50 копеек".
QString roubles(double value) {
    return NumberWords::amount(value, intWords(Currency::Rub), fracWords(Currency::Rub), 2);
}

TEST(NumberWordsTest, RoublesAcrossEveryClassAndWordForm) {
    // Thousands are feminine and roubles masculine, hence "Две тысячи один рубль" for 2001.01.
    // Numbers ending in 11 or 12 take "рублей" despite their last digit. Rounding may carry into
    // the whole part: 9.999 is 999.9 kopecks, rounds to 1000 and reads as ten roubles.
    const AmountCase cases[] = {
        {0, "Ноль рублей 00 копеек"},
        {1, "Один рубль 00 копеек"},
        {2, "Два рубля 00 копеек"},
        {5, "Пять рублей 00 копеек"},
        {11, "Одиннадцать рублей 00 копеек"},
        {12, "Двенадцать рублей 00 копеек"},
        {21, "Двадцать один рубль 00 копеек"},
        {111, "Сто одиннадцать рублей 00 копеек"},
        {1012, "Одна тысяча двенадцать рублей 00 копеек"},
        {1011, "Одна тысяча одиннадцать рублей 00 копеек"},
        {1234.5, "Одна тысяча двести тридцать четыре рубля 50 копеек"},
        {2001.01, "Две тысячи один рубль 01 копейка"},
        {12000, "Двенадцать тысяч рублей 00 копеек"},
        {21000, "Двадцать одна тысяча рублей 00 копеек"},
        {2000000, "Два миллиона рублей 00 копеек"},
        {1000001, "Один миллион один рубль 00 копеек"},
        {1111111.11, "Один миллион сто одиннадцать тысяч сто одиннадцать рублей 11 копеек"},
        {211014.99, "Двести одиннадцать тысяч четырнадцать рублей 99 копеек"},
        {5000000000, "Пять миллиардов рублей 00 копеек"},
        {3000000000000, "Три триллиона рублей 00 копеек"},
        {987654321.23,
         "Девятьсот восемьдесят семь миллионов шестьсот пятьдесят четыре тысячи триста двадцать "
         "один рубль 23 копейки"},
        {-15.3, "минус пятнадцать рублей 30 копеек"},
        {-0.0, "Ноль рублей 00 копеек"},
        {0.5, "Ноль рублей 50 копеек"},
        {0.125, "Ноль рублей 13 копеек"}, // halves away from zero, whole and fraction together
        {9.999, "Десять рублей 00 копеек"},
        {0.04, "Ноль рублей 04 копейки"},
    };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roubles(c.value), QString(c.text));
    }
}

TEST(NumberWordsTest, TengeUsesItsOwnForms) {
    // "Тенге" is the same in every row, so the forms differ in the fraction alone: 02 takes
    // "тиына", while 01, 11 and 21 take "тиын".
    const AmountCase cases[] = {
        {3.21, "Три тенге 21 тиын"},
        {1.01, "Один тенге 01 тиын"},
        {2.02, "Два тенге 02 тиына"},
        {11.11, "Одиннадцать тенге 11 тиын"},
    };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(NumberWords::amount(c.value, intWords(Currency::Kzt), fracWords(Currency::Kzt), 2),
                  QString(c.text));
    }
}

TEST(NumberWordsTest, FractionDigitsFollowTheRequest) {
    const NumberWords::Forms units{"грамм", "грамма", "граммов"};
    const NumberWords::Forms parts{"доля", "доли", "долей"};
    // With no fraction digits the fraction and its word disappear altogether.
    EXPECT_EQ(NumberWords::amount(7.4, units, parts, 0), "Семь граммов");
    // The double nearest to 1.005 lies just below it, so the three digits depend on rounding; the
    // leading zeros stay.
    EXPECT_EQ(NumberWords::amount(1.005, units, parts, 3), "Один грамм 005 долей");
    // Ten to the 19th is above the qint64 maximum of about 9.22e18, so even the value 1 cannot be
    // counted in such parts.
    EXPECT_EQ(NumberWords::amount(1, units, parts, 19), "");
    EXPECT_EQ(NumberWords::amount(1, units, parts, -1), "");
}

TEST(NumberWordsTest, WholeNumbersSpeakEveryClassOfTheSignedRange) {
    // The number is a qint64 because a double cannot hold the largest value in the table exactly.
    struct Case {
        qint64 number;
        const char* text;
    };
    const Case cases[] = {
        {0, "ноль"},
        {-1, ""},
        {21, "двадцать один"},
        {100, "сто"},
        {2000000000000, "два триллиона"},
        {1000000000000007, "один квадриллион семь"},
        {2000000000000000000, "два квинтиллиона"},
        {std::numeric_limits<qint64>::max(),
         "девять квинтиллионов двести двадцать три квадриллиона триста семьдесят два триллиона тридцать "
         "шесть "
         "миллиардов восемьсот пятьдесят четыре миллиона семьсот семьдесят пять тысяч восемьсот семь"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(NumberWords::intWords(c.number), QString(c.text));
    }
}

TEST(NumberWordsTest, AmountsBeyondTheCountAndNonFiniteHaveNoWords) {
    EXPECT_EQ(roubles(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(roubles(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(roubles(-std::numeric_limits<double>::infinity()), "");
    // 1e17 roubles are 1e19 kopecks, more than a signed 64-bit count can hold; the sign makes no
    // difference.
    EXPECT_EQ(roubles(1e17), "");
    EXPECT_EQ(roubles(-1e17), "");
    // The largest kopeck count below 2^63 still has its words, with its quadrillions.
    EXPECT_TRUE(roubles(9e16).startsWith("Девяносто квадриллионов рублей"));
}

TEST(NumberWordsTest, PluralRule) {
    const NumberWords::Forms forms{"one", "few", "many"};
    struct Case {
        qint64 n;
        const char* form;
    };
    // The last two digits decide before the last one: 112 ends in 12 and takes "many", though 22
    // takes "few". Negative numbers take "many" whatever their digits.
    const Case cases[] = {{1, "one"},  {21, "one"},  {101, "one"}, {2, "few"},   {4, "few"},
                          {22, "few"}, {11, "many"}, {12, "many"}, {14, "many"}, {112, "many"},
                          {0, "many"}, {5, "many"},  {10, "many"}, {-1, "many"}, {-2, "many"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(NumberWords::plural(c.n, forms), QString(c.form));
    }
}

TEST(NumberWordsTest, OneGroupWords) {
    // An empty group gives no words at all, not "ноль". The flag picks the feminine forms, as in
    // "две" for 342.
    EXPECT_TRUE(NumberWords::words0to999(0, false).isEmpty());
    EXPECT_EQ(NumberWords::words0to999(512, false), QStringList({"пятьсот", "двенадцать"}));
    EXPECT_EQ(NumberWords::words0to999(342, true), QStringList({"триста", "сорок", "две"}));
    EXPECT_EQ(NumberWords::words0to999(901, false), QStringList({"девятьсот", "один"}));
}

} // namespace
