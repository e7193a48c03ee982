#include "documents/DocumentNumbers.h"

#include <gtest/gtest.h>

using DocumentNumbers::cmpNumbers;

TEST(DocumentNumbersTest, OrdersNumbersTextsAndLengths) {
    struct Case {
        const char* a;
        const char* b;
        int expected; // -1 ascending, 0 same, 1 descending
    };
    const Case cases[] = {
        {"9", "10", -1}, // whole numbers compare as numbers
        {"010", "9", 1},
        {"+5", "5", 0},
        {"-3", "2", -1},
        {"-9223372036854775808", "9223372036854775807", -1},
        {"9223372036854775808", "9223372036854775807", 1}, // beyond 64 bits: same length, as text
        {"А-2", "а-2", 0},                                 // same length: case-insensitive
        {"А-1", "Б-1", -1},
        {"Б-10", "А-9", 1}, // not numbers, different lengths: shorter first
        {"Б-9", "А-10", -1},
        {"12a", "13", 1},
        {"", "", 0},
        {"", "1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const std::weak_ordering order = cmpNumbers(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        const int got = order < 0 ? -1 : (order > 0 ? 1 : 0);
        EXPECT_EQ(got, c.expected);
    }
}
