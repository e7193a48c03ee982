#include "bank/StatementDates.h"

#include <QHash>
#include <QTime>
#include <QTimeZone>

#include <array>

namespace BankStatementImport {

namespace {

// The system zone's own transition table: converting through it is much cheaper than local-time
// conversions, which consult the C library (and the zone file) on every call.
const QTimeZone& systemZone() {
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

// Reads `digits` (min..max decimal digits) from text at pos, advancing pos.
std::optional<int> readNumber(QStringView text, qsizetype& pos, int minDigits, int maxDigits) {
    int value = 0;
    int count = 0;
    while (pos < text.size() && count < maxDigits && text[pos] >= u'0' && text[pos] <= u'9') {
        value = value * 10 + (text[pos].unicode() - u'0');
        ++pos;
        ++count;
    }
    return count >= minDigits ? std::optional<int>(value) : std::nullopt;
}

// Three numbers with the given separator and digit counts, filling the whole text.
std::optional<std::array<int, 3>> readTriple(QStringView text, QChar separator,
                                             const std::array<int, 3>& minDigits,
                                             const std::array<int, 3>& maxDigits) {
    std::array<int, 3> parts{};
    qsizetype pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && (pos >= text.size() || text[pos++] != separator)) {
            return std::nullopt;
        }
        const std::optional<int> number = readNumber(text, pos, minDigits[i], maxDigits[i]);
        if (!number) {
            return std::nullopt;
        }
        parts[i] = *number;
    }
    return pos == text.size() ? std::optional(parts) : std::nullopt;
}

// "d.M.yyyy" (day and month of one or two digits), else "yyyy-M-d".
QDate readDay(QStringView text) {
    if (auto dmy = readTriple(text, u'.', {1, 1, 4}, {2, 2, 4})) {
        return QDate((*dmy)[2], (*dmy)[1], (*dmy)[0]);
    }
    if (auto ymd = readTriple(text, u'-', {4, 1, 1}, {4, 2, 2})) {
        return QDate((*ymd)[0], (*ymd)[1], (*ymd)[2]);
    }
    return {};
}

} // namespace

std::optional<QDateTime> parseDate(const QString& text) {
    const QDate day = readDay(text);
    if (!day.isValid()) {
        return std::nullopt;
    }
    return localDateTime(day);
}

QDateTime paymentDate(const BankDoc& doc) {
    if (std::optional<QDateTime> received = parseDate(doc.receivedStr)) {
        return *received;
    }
    if (std::optional<QDateTime> written = parseDate(doc.dateStr)) {
        return *written;
    }
    return QDateTime::currentDateTime();
}

QDate localDay(const QDateTime& moment) {
    if (!moment.isValid()) {
        return {};
    }
    // Matching compares tens of thousands of days: the zone's offset is looked up once per quarter
    // hour, which no offset change splits in two unless the offsets at its two ends differ.
    constexpr qint64 kSlot = 900;
    thread_local QHash<qint64, std::optional<int>> offsets;
    const qint64 secs = moment.toSecsSinceEpoch();
    const qint64 slot = secs >= 0 ? secs / kSlot : (secs - kSlot + 1) / kSlot;
    auto found = offsets.constFind(slot);
    if (found == offsets.constEnd()) {
        const int first = systemZone().offsetFromUtc(QDateTime::fromSecsSinceEpoch(slot * kSlot, Qt::UTC));
        const int last =
            systemZone().offsetFromUtc(QDateTime::fromSecsSinceEpoch(slot * kSlot + kSlot - 1, Qt::UTC));
        found = offsets.insert(slot, first == last ? std::optional<int>(first) : std::nullopt);
    }
    if (!*found) {
        return moment.toTimeZone(systemZone()).date();
    }
    return QDateTime::fromSecsSinceEpoch(secs + **found, Qt::UTC).date();
}

QDateTime localDateTime(const QDate& day, int hour) {
    // Statements repeat a few dozen days thousands of times; each zone lookup costs a microsecond.
    thread_local QHash<qint64, QDateTime> made;
    const qint64 key = day.toJulianDay() * 24 + hour;
    auto found = made.constFind(key);
    if (found == made.constEnd()) {
        found = made.insert(key, QDateTime(day, QTime(hour, 0), systemZone()));
    }
    return *found;
}

QString dateDDMMYYYY(const QDateTime& moment) {
    return localDay(moment).toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace BankStatementImport
