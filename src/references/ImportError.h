#pragma once

// Why an outside file gave nothing to import.

#include <QString>

struct ImportError {
    QString message; // shown to the user as it stands

    bool operator==(const ImportError&) const = default;
};
