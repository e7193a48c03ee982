#pragma once

#include <QString>

// Why a document could not be built or written; the message is shown to the user as it stands.
struct DocumentError {
    QString message;
};
