#pragma once

#include "model/StoreChange.h"

#include <QObject>
#include <QUuid>

// The process-wide change notifications; observers connect directly and run inside the call
// that posted.
class Notifications : public QObject {
    Q_OBJECT
public:
    static Notifications& instance();

    // Whether anything observes paymentsChanged; without observers (the command line) the store
    // spares itself the comparison of payments.
    bool hasPaymentsObservers() const;
    // Whether anything observes storeChanged; without observers the store does not work out what
    // a change touched.
    bool hasChangeObservers() const;

Q_SIGNALS:
    void dataChanged();
    // Posted right after dataChanged, once per change: the records it touched.
    void storeChanged(const StoreChange& change);
    void paymentsChanged(const QUuid& invoiceId);
    // A save of the store failed after one that worked (or as the first of the process); the
    // database stays in memory and the next change saves again. `reason` is the Russian cause.
    void saveFailed(const QString& reason);
    // Whether the credential store keeps the e-mail password may have changed (Store::passwordNotKept()).
    void passwordKeptChanged();
};
