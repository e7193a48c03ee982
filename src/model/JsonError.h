#pragma once

#include <QString>

struct DecodeError {
    QString message; // names the key path, e.g. "invoices[3].lines[0].qty"
};

struct EncodeError {
    QString message;
};
