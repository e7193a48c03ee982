#pragma once

#include <QObject>
#include <QUuid>

// The process-wide change notifications; observers connect directly and run inside the call
// that posted.
class Notifications : public QObject {
    Q_OBJECT
public:
    static Notifications& instance();

Q_SIGNALS:
    void dataChanged();
    void paymentsChanged(const QUuid& invoiceId);
};
