#pragma once

// The requests the assistant carried out, newest first, kept in the user defaults ("aiHistory").

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace AIHistory {

struct Entry {
    QString text; // trimmed
    std::optional<QString> invoiceNumber;
    QDateTime date;

    bool operator==(const Entry&) const = default;
};

constexpr qsizetype maxEntries = 50;

// The stored list; empty when absent or unreadable.
QList<Entry> load();
// Puts a request dated now in front; the oldest falls away beyond 50 entries.
void add(const QString& text, const std::optional<QString>& invoiceNumber);
// Removes the stored list altogether.
void clear();

// The stored form: a compact JSON array; dates in seconds since 1 January 2001 UTC. Throws
// EncodeError when a date cannot be written.
QByteArray encode(const QList<Entry>& entries);
// Absent when the data does not decode.
std::optional<QList<Entry>> decode(const QByteArray& data);

} // namespace AIHistory
