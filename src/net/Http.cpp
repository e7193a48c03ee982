#include "net/Http.h"

#include "net/HttpTransfer.h"

#include <QCoreApplication>
#include <QObject>
#include <QThreadPool>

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

// Its own threads: a model call may take minutes, and must not hold up other work. Owned by the
// application, so they end while it is still whole; a transfer whose caller is gone ends within a
// second.
QThreadPool& pool() {
    static QThreadPool* const instance = new QThreadPool(QCoreApplication::instance());
    return *instance;
}

} // namespace

void send(Request request, QObject* context, Done done) {
    auto delivery = std::make_shared<Delivery>();
    delivery->receiver = new Call(context, std::move(done), delivery);
    pool().start([request = std::move(request), delivery] {
        const Outcome outcome = transfer(request, delivery->cancelled);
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
