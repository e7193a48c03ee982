#pragma once

// Texts of a parsed document made into QStrings once: a text met again (a unit, a status, the
// goods of a line) shares the string made the first time instead of converting and allocating
// one of its own.

#include <QString>

#include <string_view>
#include <vector>

class JsonTexts {
public:
    JsonTexts();

    // The text of the UTF-8 bytes, which must stay as they are while this lives.
    QString text(std::string_view utf8);

private:
    // A text is kept in the slot its hash picks; a newer text takes the slot over.
    struct Slot {
        std::string_view utf8;
        QString text;
    };
    std::vector<Slot> m_slots;
};
