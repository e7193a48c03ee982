#pragma once

#include "model/AppData.h"
#include "model/FileIdentity.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One reading of a data file, before a store takes it in.
struct DataFileRead {
    enum class Kind {
        None,       // nothing at the path: an empty database
        Unreadable, // something that cannot be read: a link to nowhere, a FIFO, a file without rights
        Corrupt,    // read, but not a data file
        Read,
    };
    Kind kind = Kind::None;
    // The file as it stood when it was opened (a link to nowhere: the link); absent with Kind::None.
    std::optional<FileIdentity> identity;
    // The path led to another file, or the file changed, while it was read.
    bool changedWhileRead = false;
    AppData data;
    // The file still carried the e-mail password (decodeAppData tells).
    bool hadPasswordKey = false;
    // Unreadable: the reason; Corrupt: what decoding found.
    QString why;
    // Corrupt: the bytes read, again; absent when they could not be read again.
    std::optional<QByteArray> bytes;
};

// Reads the data file at `path`. A FIFO or a device is never opened: that could wait for ever.
DataFileRead readDataFile(const QString& path);
