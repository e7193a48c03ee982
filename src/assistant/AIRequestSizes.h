#pragma once

// The sizes of sized goods (bags such as «105х190») that a request names, with the quantity the
// user wrote for each. The х of every size is the Cyrillic letter.

#include <QString>

#include <map>
#include <optional>

namespace AIInvoiceFromPlan {

struct SizeQty {
    double qty = 1.0;      // at least 1
    std::optional<int> mm; // a second measure in millimetres written after the size

    bool operator==(const SizeQty&) const = default;
};

// Size -> what the user wrote about it, for the sizes (two or three digits, at least 50) followed
// by a quantity; the first mention of a size wins.
std::map<int, SizeQty> sizeQtyPairs(const QString& request);
// The size of a catalogue or line name («Пакет ПВД 105х190» -> 105), read as written.
std::optional<int> itemSize(const QString& name);

} // namespace AIInvoiceFromPlan
