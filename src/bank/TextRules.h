#pragma once

#include <QString>

#include <algorithm>
#include <initializer_list>

namespace BankStatementImport {

// The keyword rules of the import: a plain substring search for any of the words.
inline bool containsAny(const QString& text, std::initializer_list<const char16_t*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&](const char16_t* word) { return text.contains(QString::fromUtf16(word)); });
}

} // namespace BankStatementImport
