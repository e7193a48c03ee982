/*
 * Owns the single notification object and asks Qt whether a signal has connections, so that
 * posters can skip costly preparation.
 */
#include "model/Notifications.h"

#include <QMetaMethod>

Notifications& Notifications::instance() {
    static Notifications notifications;
    return notifications;
}

bool Notifications::hasPaymentsObservers() const {
    // Static, so the signal is looked up once.
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Notifications::paymentsChanged);
    return isSignalConnected(signal);
}

bool Notifications::hasChangeObservers() const {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Notifications::storeChanged);
    return isSignalConnected(signal);
}
