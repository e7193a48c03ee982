#include "net/Http.h"

#include "net/HttpService.h"
#include "net/HttpTransfer.h"

#include <QDeadlineTimer>
#include <QObject>

#include <atomic>
#include <mutex>

namespace Http {

namespace {

class Call;

// Between the worker and the caller's call: whom to deliver to, and whether anyone still waits.
struct Delivery {
    std::mutex mutex;
    Call* receiver = nullptr;
    std::atomic<bool> cancelled = false;
};

// Lives in the caller's thread as a child of its context; its end is the caller giving up.
class Call : public QObject {
public:
    Call(QObject* context, Done done, std::shared_ptr<Delivery> delivery)
        : QObject(context)
        , m_done(std::move(done))
        , m_delivery(std::move(delivery)) {}

    ~Call() override {
        const std::lock_guard lock(m_delivery->mutex);
        m_delivery->receiver = nullptr;
        m_delivery->cancelled = true;
    }

    void finish(const Outcome& outcome) {
        const Done done = std::move(m_done);
        deleteLater();
        done(outcome);
    }

private:
    Done m_done;
    std::shared_ptr<Delivery> m_delivery;
};

} // namespace

// Each transfer on a thread of the service's own, never queued behind another: a model call may take
// minutes, and does not hold up other work. A transfer whose caller is gone ends within a second.
void send(Request request, QObject* context, Done done) {
    const QDeadlineTimer deadline(request.deadlineMs);
    auto delivery = std::make_shared<Delivery>();
    Call* const call = new Call(context, std::move(done), delivery);
    delivery->receiver = call;
    Service* const service = Service::current();
    if (!service || service->globalInit() != CURLE_OK) {
        const Outcome outcome = Error::failed(QStringLiteral("libcurl не запустился"));
        QMetaObject::invokeMethod(
            call, [call, outcome] { call->finish(outcome); }, Qt::QueuedConnection);
        return;
    }
    service->start([request = std::move(request), deadline, delivery, service] {
        const Outcome outcome = transfer(request, deadline, {delivery->cancelled, service->closing()});
        // Held while posting, so the call cannot go in between; a call that goes after it drops
        // the posted answer with it.
        const std::lock_guard lock(delivery->mutex);
        if (Call* call = delivery->receiver) {
            QMetaObject::invokeMethod(
                call, [call, outcome] { call->finish(outcome); }, Qt::QueuedConnection);
        }
    });
}

} // namespace Http
