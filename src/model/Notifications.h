#pragma once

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

Q_SIGNALS:
    void dataChanged();
    void paymentsChanged(const QUuid& invoiceId);
};
