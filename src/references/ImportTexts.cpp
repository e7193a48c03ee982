#include "references/ImportTexts.h"

namespace ImportTexts {

bool cut(QString& text, qsizetype limit) {
    if (text.size() <= limit) {
        return false;
    }
    text.truncate(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
    return true;
}

bool cut(std::optional<QString>& text, qsizetype limit) {
    return text && cut(*text, limit);
}

} // namespace ImportTexts
