/*
 * Picks a slot by the text's hash, so a repeated text costs a hash and a comparison instead of a
 * conversion.
 */
#include "model/JsonTexts.h"

#include <functional>

namespace {

constexpr size_t kSlots = 4096;
// Longer texts seldom repeat; they are converted each time.
constexpr size_t kLongestKept = 160;

QString converted(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

JsonTexts::JsonTexts()
    : m_slots(kSlots) {}

QString JsonTexts::text(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > kLongestKept) {
        return converted(utf8);
    }
    Slot& slot = m_slots[std::hash<std::string_view>()(utf8) % kSlots];
    // The full comparison decides, since different texts can share a slot.
    if (slot.utf8 != utf8) {
        slot.utf8 = utf8;
        slot.text = converted(utf8);
    }
    return slot.text;
}
