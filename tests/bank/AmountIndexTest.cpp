#include "bank/AmountIndex.h"

#include "model/Money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using BankStatementImport::AmountIndex;

namespace {

// The positions within half a kopeck of the amount, found by walking every record.
QList<qsizetype> withinHalfAKopeck(const QList<double>& records, double amount) {
    QList<qsizetype> near;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (std::abs(records[i] - amount) < kHalfKopeck) {
            near.append(i);
        }
    }
    return near;
}

} // namespace

// Every record within half a kopeck is among the candidates, across kopeck boundaries and signs; the
// candidates come in ascending positions.
TEST(AmountIndex, CandidatesHoldEveryRecordWithinHalfAKopeck) {
    const QList<double> records{100.004, 100.0051, 99.996,  100.01, 100.0149, 0.004,
                                -0.004,  -100.004, 100.004, 12.345, 12.3449,  1e9 + 0.004};
    AmountIndex index;
    for (qsizetype i = 0; i < records.size(); ++i) {
        index.add(records[i], i);
    }
    const double queries[] = {100.0051, 100.004,   100.0,  99.9951, 100.0099,    0.0,
                              0.0049,   -100.0051, 12.345, 12.3399, 1e9 + 0.0051};
    for (const double amount : queries) {
        SCOPED_TRACE(std::to_string(amount));
        const QList<qsizetype> candidates = index.candidates(amount);
        EXPECT_TRUE(std::is_sorted(candidates.begin(), candidates.end()));
        for (const qsizetype position : withinHalfAKopeck(records, amount)) {
            EXPECT_TRUE(candidates.contains(position)) << "record " << records[position];
        }
    }
    // The case that crosses a boundary: 100.0051 rounds to 100.01, its record 100.004 to 100.00.
    EXPECT_TRUE(index.candidates(100.0051).contains(0));
}

TEST(AmountIndex, AmountsBeyondKopecksFindNothing) {
    AmountIndex index;
    index.add(std::numeric_limits<double>::quiet_NaN(), 0);
    index.add(std::numeric_limits<double>::infinity(), 1);
    index.add(2e15, 2);
    index.add(5, 3);
    for (const double amount :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 2e15, -2e15}) {
        SCOPED_TRACE(std::to_string(amount));
        EXPECT_TRUE(index.candidates(amount).isEmpty());
    }
    EXPECT_EQ(index.candidates(5.004), QList<qsizetype>{3});
}
