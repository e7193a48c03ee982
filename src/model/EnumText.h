#pragma once

#include <QList>
#include <QString>

#include <optional>

// The case whose stored text equals `text` exactly, found through the enum's toText().
template <typename E> std::optional<E> enumFromText(const QList<E>& all, const QString& text) {
    for (E value : all) {
        if (toText(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}
