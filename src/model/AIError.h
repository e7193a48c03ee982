#pragma once

#include <QString>

// An error that carries a ready Russian message, shown to the user as it stands.
struct AIError {
    QString text;

    const QString& message() const { return text; }
};
