#include "model/DisplayText.h"

#include "documents/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <limits>

namespace {

const QString nbsp = QString(QChar(0x00A0));

struct Case {
    double value;
    QString text;
};

TEST(DisplayTextTest, MoneyRoundsHalfToEvenOnTheExactDoubleAndGroupsWithSpaces) {
    const Case cases[] = {
        {0, "0,00"},
        {1234.5, "1 234,50"},
        {1234567.891, "1 234 567,89"},
        {-50, "-50,00"},
        {-1234.5, "-1 234,50"},
        {1000000, "1 000 000,00"},
        {999.999, "1 000,00"},
        {0.125, "0,12"}, // an exact tie goes to the even digit
        {0.375, "0,38"}, // likewise, upwards
        {0.135, "0,14"}, // stored just above 0.135
        {2.675, "2,67"}, // stored just below 2.675
        {1.005, "1,00"}, // stored just below 1.005
        {0.1 + 0.2, "0,30"},
        {-0.001, "0,00"}, // no sign on a zero text
        {-0.0, "0,00"},
        {123456789012.34, "123 456 789 012,34"},
        {1e20, "100 000 000 000 000 000 000,00"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "∞"},
        {-std::numeric_limits<double>::infinity(), "-∞"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DisplayText::fmtMoney(c.value), c.text);
    }
}

TEST(DisplayTextTest, PriceKeepsItsFractionsOfAKopeckUpToFourDecimals) {
    const Case cases[] = {
        {12.34, "12,34"}, // whole kopecks: as money
        {100, "100,00"},
        {0.1 + 0.2, "0,30"}, // a binary tail is not a decimal
        {1234.5, "1 234,50"},
        {33.335, "33,335"}, // stored just below 33.335
        {14.285, "14,285"},
        {1234.565, "1 234,565"},
        {10.0005, "10,0005"},
        {0.0001, "0,0001"},
        {1.23456, "1,2346"}, // more than four: four
        {-2.125, "-2,125"},
        {123456789.125, "123 456 789,125"},
        {1234567.89, "1 234 567,89"}, // the double's error is judged relative to the number
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DisplayText::fmtPrice(c.value), c.text);
    }
    EXPECT_EQ(DisplayText::priceDecimals(12.34), 2);
    EXPECT_EQ(DisplayText::priceDecimals(33.335), 3);
    EXPECT_EQ(DisplayText::priceDecimals(10.0005), 4);
    EXPECT_EQ(DisplayText::priceDecimals(1.23456), 4);
}

TEST(DisplayTextTest, QuantityIsPlainWhenWholeElseUpToThreeDecimalsWithNoBreakGrouping) {
    const Case cases[] = {
        {3, "3"},
        {12345, "12345"},
        {1000, "1000"},
        {-7, "-7"},
        {-0.0, "0"},
        {2.5, "2,5"},
        {0.125, "0,125"},
        {1.23456, "1,235"},
        {0.1 + 0.2, "0,3"},
        {1234.5, "1" + nbsp + "234,5"},
        {-1234567.25, "-1" + nbsp + "234" + nbsp + "567,25"},
        {2.0004, "2"},     // rounds to a whole number: no separator left over
        {2.0625, "2,062"}, // an exact tie, to even
        {0.0015, "0,002"}, // stored just above the tie
        {9007199254740993.0, "9007199254740992"},
        {1e19,
         "10" + nbsp + "000" + nbsp + "000" + nbsp + "000" + nbsp + "000" + nbsp + "000" + nbsp + "000"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-∞"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DisplayText::fmtNum(c.value), c.text);
    }
}

TEST(DisplayTextTest, DatesAreLocalDayMonthYear) {
    // 21:30 UTC is already the next day in Moscow.
    EXPECT_EQ(DisplayText::dateText(QDateTime(QDate(2025, 3, 5), QTime(21, 30), QTimeZone::utc())),
              QStringLiteral("06.03.2025"));
    EXPECT_EQ(DisplayText::dateText(QDateTime(QDate(2025, 12, 31), QTime(0, 0), QTimeZone("Europe/Moscow"))),
              QStringLiteral("31.12.2025"));
    EXPECT_EQ(DisplayText::dateText(QDateTime()), QString());
}

} // namespace
