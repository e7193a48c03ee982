/*
 * Converts between QDateTime and ISO 8601 text by hand, digit by digit. Writing first turns the
 * date into UTC, then passes an output pointer from field to field. Reading moves one position
 * through the text with readDigits and expect, then hands it to readZone, which must end exactly
 * at the end of the text. The two reading helpers report failure by their results alone, so
 * parseIsoDate reads the date and time fields first and judges them together.
 */
#include "model/IsoDate.h"

#include <optional>

namespace {

// Two decimal digits of 0..99.
char* putTwoDigits(char* out, int value) {
    *out++ = static_cast<char>('0' + value / 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// Reads `count` ASCII digits at `pos`, moving past them; -1 when they are not all digits.
int readDigits(QStringView text, qsizetype& pos, int count) {
    if (pos + count > text.size()) {
        return -1;
    }
    int value = 0;
    for (int i = 0; i < count; ++i, ++pos) {
        const QChar c = text[pos];
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// Moves past `c` only on a match, so a failed call can be followed by a test for another
// character.
bool expect(QStringView text, qsizetype& pos, char16_t c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// The offset from UTC in seconds of "Z", "+hh:mm", "+hhmm" (or "-"), and nothing after it.
std::optional<int> readZone(QStringView text, qsizetype pos) {
    if (expect(text, pos, u'Z')) {
        return pos == text.size() ? std::optional<int>(0) : std::nullopt;
    }
    const bool east = expect(text, pos, u'+');
    if (!east && !expect(text, pos, u'-')) {
        return std::nullopt;
    }
    const int hours = readDigits(text, pos, 2);
    // The result is ignored because the colon is optional: "+05:30" and "+0530" both give 5 * 3600
    // + 30 * 60 = 19800.
    expect(text, pos, u':');
    const int minutes = readDigits(text, pos, 2);
    if (hours < 0 || minutes < 0 || pos != text.size()) {
        return std::nullopt;
    }
    return (east ? 1 : -1) * (hours * 3600 + minutes * 60);
}

} // namespace

// "yyyy-MM-ddTHH:mm:ssZ" of the UTC date into `text`; false when invalid or the year has no
// four digits.
bool formatIsoDate(const QDateTime& date, char* text) {
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    // Checked before the first write, so `text` is untouched on failure. The range also keeps year
    // / 100 within the two digits putTwoDigits can write.
    if (!utc.isValid() || day.year() < 0 || day.year() > 9999) {
        return false;
    }
    char* out = putTwoDigits(text, day.year() / 100);
    out = putTwoDigits(out, day.year() % 100);
    *out++ = '-';
    out = putTwoDigits(out, day.month());
    *out++ = '-';
    out = putTwoDigits(out, day.day());
    *out++ = 'T';
    out = putTwoDigits(out, time.hour());
    *out++ = ':';
    out = putTwoDigits(out, time.minute());
    *out++ = ':';
    out = putTwoDigits(out, time.second());
    *out = 'Z';
    return true;
}

QString isoDateText(const QDateTime& date) {
    char text[kIsoDateLength];
    if (!formatIsoDate(date, text)) {
        return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
    }
    // The length is passed because the buffer has no terminating NUL.
    return QString::fromLatin1(text, kIsoDateLength);
}

QDateTime parseIsoDate(QStringView text) {
    qsizetype pos = 0;
    const int year = readDigits(text, pos, 4);
    const bool dateSeparator = expect(text, pos, u'-');
    const int month = readDigits(text, pos, 2);
    const bool daySeparator = expect(text, pos, u'-');
    const int day = readDigits(text, pos, 2);
    const bool timeSeparator = expect(text, pos, u'T');
    const int hour = readDigits(text, pos, 2);
    const bool minuteSeparator = expect(text, pos, u':');
    const int minute = readDigits(text, pos, 2);
    const bool secondSeparator = expect(text, pos, u':');
    const int second = readDigits(text, pos, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || !dateSeparator ||
        !daySeparator || !timeSeparator || !minuteSeparator || !secondSeparator) {
        return {};
    }
    int msec = 0;
    if (expect(text, pos, u'.')) {
        const qsizetype start = pos;
        // Weight of the next digit in milliseconds: ".25" gives 2 * 100 + 5 * 10 = 250. From the
        // fourth digit on it is 0, so extra digits are cut off, not rounded, and ".9999" stays
        // 999.
        int scale = 100;
        while (pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9') {
            msec += (text[pos].unicode() - u'0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) {
            return {};
        }
    }
    const std::optional<int> offset = readZone(text, pos);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    // Digits alone do not make a date: month 13, 30 February or hour 24 are refused here.
    if (!offset || !date.isValid() || !time.isValid()) {
        return {};
    }
    // The offset is subtracted to reach UTC: 12:00 at "+03:00" becomes 09:00.
    return QDateTime(date, time, Qt::UTC).addSecs(-*offset);
}
