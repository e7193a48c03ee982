#pragma once

#include <QString>

// A file name made from record texts (invoice numbers, counterparty names): "/" and control
// characters become "_", so the name stays one plain name in its folder.
QString fileSafeName(QString text);
