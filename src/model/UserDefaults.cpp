/*
 * Reads and replaces the application's preferences through QSettings; each call opens its own
 * object, so a changed domain variable takes effect at the next call.
 */
#include "model/UserDefaults.h"

namespace UserDefaults {

QString domain() {
    const QString fromEnvironment = qEnvironmentVariable("ZARNIK_DEFAULTS_DOMAIN");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return QStringLiteral("ru.zarnik.Zarnik");
}

std::unique_ptr<QSettings> open() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, domain());
}

QVariantMap allValues() {
    const std::unique_ptr<QSettings> settings = open();
    // Picks up what other processes have written before the keys are listed.
    settings->sync();
    QVariantMap values;
    for (const QString& key : settings->allKeys()) {
        values.insert(key, settings->value(key));
    }
    return values;
}

void replaceAll(const QVariantMap& values) {
    const std::unique_ptr<QSettings> settings = open();
    // Without clearing first, keys missing from `values` would survive.
    settings->clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        settings->setValue(it.key(), it.value());
    }
    settings->sync();
}

} // namespace UserDefaults
