#pragma once

// The application's persistent preferences domain.

#include <QSettings>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace UserDefaults {

// ZARNIK_DEFAULTS_DOMAIN when set and not empty, else the application's own identifier.
QString domain();

// The preferences of that domain (native format, user scope).
std::unique_ptr<QSettings> open();

// Every key of the domain with its value.
QVariantMap allValues();

// Makes the domain hold exactly these keys, and writes it to disk.
void replaceAll(const QVariantMap& values);

} // namespace UserDefaults
