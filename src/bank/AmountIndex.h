#pragma once

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace BankStatementImport {

// Positions of records by amount in whole kopecks, so the records within half a kopeck of an amount
// are found among a few neighbours instead of the whole list.
class AmountIndex {
public:
    void add(double amount, qsizetype position) {
        if (const std::optional<qint64> bucket = kopecks(amount)) {
            m_buckets[*bucket].append(position);
        }
    }

    // Ascending positions that may lie within half a kopeck of the amount; callers test each.
    QList<qsizetype> candidates(double amount) const {
        QList<qsizetype> found;
        if (const std::optional<qint64> bucket = kopecks(amount)) {
            for (qint64 near = *bucket - 1; near <= *bucket + 1; ++near) {
                found += m_buckets.value(near);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    static std::optional<qint64> kopecks(double amount) {
        if (!std::isfinite(amount) || std::abs(amount) > 1e15) {
            return std::nullopt;
        }
        return std::llround(amount * 100.0);
    }

    QHash<qint64, QList<qsizetype>> m_buckets;
};

} // namespace BankStatementImport
