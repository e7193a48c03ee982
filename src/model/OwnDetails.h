#pragma once

// The user's own companies as the imports recognise them in outside files.

#include "model/AppData.h"

#include <QSet>
#include <QString>

struct OwnDetails {
    // Of every organisation and of the resolved default one, trimmed of spaces and tabs, empty texts
    // left out.
    QSet<QString> inns;
    QSet<QString> bankAccounts;

    static OwnDetails of(const AppData& data);

    bool operator==(const OwnDetails&) const = default;
};
