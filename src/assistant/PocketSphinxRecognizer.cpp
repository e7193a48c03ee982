/*
 * Runs recognitions over one shared decoder and brings its answers to the main thread. Each
 * recognition is a task that passes audio on under the id it got from begin(), while answers
 * return through the event queue. The handler held in Delivery marks a task as live: cancelling,
 * destruction, an error or a final result empties it, and answers still queued are then dropped.
 */
#include "assistant/PocketSphinxRecognizer.h"

#include "assistant/SpeechDecoder.h"

#include <QAudioBuffer>
#include <QCoreApplication>
#include <QTimer>

namespace {

// What a recognition and the answers queued for it share, on the main thread only.
struct Delivery {
    SpeechHandler handler; // empty once the task is gone or has ended
};

class PocketSphinxTask : public SpeechRecognitionTask {
public:
    PocketSphinxTask(std::shared_ptr<SpeechDecoder> decoder, const Result<SpeechModel, QString>& model,
                     SpeechHandler handler)
        : m_decoder(std::move(decoder))
        , m_delivery(std::make_shared<Delivery>(Delivery{std::move(handler)})) {
        // The callback holds the delivery weakly, so the decoder does not keep a handler alive
        // after its task.
        m_id = m_decoder->begin(
            model, [delivery = std::weak_ptr<Delivery>(m_delivery)](const std::optional<SpeechResult>& result,
                                                                    const std::optional<SpeechError>& error) {
                // Answers go to the main thread; one for a task that is gone by then reaches nobody.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [delivery, result, error] { deliver(delivery, result, error); }, Qt::QueuedConnection);
            });
    }

    ~PocketSphinxTask() override {
        // An empty handler means the recognition is already over or cancelled, so the decoder is
        // not told again.
        if (m_delivery->handler) {
            m_decoder->cancel(m_id);
        }
        m_delivery->handler = nullptr;
    }

    void append(const QAudioBuffer& buffer) override {
        if (m_delivery->handler && !m_ended) {
            // The byte array copies the samples, so the buffer need not outlive the call.
            m_decoder->append(m_id, QByteArray(buffer.constData<char>(), buffer.byteCount()),
                              buffer.format());
        }
    }

    void endAudio() override {
        if (m_delivery->handler && !m_ended) {
            // Stops further audio and a second end, but leaves the handler in place for the final
            // result.
            m_ended = true;
            m_decoder->endAudio(m_id);
        }
    }

    void cancel() override {
        if (m_delivery->handler) {
            m_decoder->cancel(m_id);
        }
        m_delivery->handler = nullptr;
    }

private:
    static void deliver(const std::weak_ptr<Delivery>& weak, const std::optional<SpeechResult>& result,
                        const std::optional<SpeechError>& error) {
        const std::shared_ptr<Delivery> delivery = weak.lock();
        if (!delivery || !delivery->handler) {
            return;
        }
        // The owner may destroy the task inside the handler: it runs from a copy, last.
        const SpeechHandler handler = delivery->handler;
        // Partial results keep the handler. It is emptied before the call, so a task destroyed
        // inside the handler does not cancel a finished recognition.
        if (error || (result && result->isFinal)) {
            delivery->handler = nullptr;
        }
        handler(result, error);
    }

    std::shared_ptr<SpeechDecoder> m_decoder;
    std::shared_ptr<Delivery> m_delivery;
    quint64 m_id = 0;
    bool m_ended = false;
};

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(QStringList folders)
    : m_folders(std::move(folders)) {}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

void PocketSphinxRecognizer::requestAuthorization(std::function<void(SpeechAuthorization)> answer) {
    // Answers on a later turn of the event loop, or not at all if m_context goes first.
    QTimer::singleShot(0, &m_context,
                       [answer = std::move(answer)] { answer(SpeechAuthorization::Authorized); });
}

bool PocketSphinxRecognizer::isAvailable() const {
    return SpeechModels::find(m_folders).found();
}

std::unique_ptr<SpeechRecognitionTask> PocketSphinxRecognizer::recognize(const SpeechRequestOptions&,
                                                                         SpeechHandler handler) {
    SpeechModelSearch search = SpeechModels::find(m_folders);
    // A missing model does not stop the task from being made: the decoder is given the problem
    // text in its place.
    const Result<SpeechModel, QString> model =
        search.model ? Result<SpeechModel, QString>(*search.model)
                     : Result<SpeechModel, QString>(search.problem.value_or(
                           QStringLiteral("Распознавание речи недоступно (нет русского языка в системе)")));
    // Made at the first recognition and then reused. Tasks share ownership, so it lasts as long as
    // any of them.
    if (!m_decoder) {
        m_decoder = std::make_shared<SpeechDecoder>();
    }
    return std::make_unique<PocketSphinxTask>(m_decoder, model, std::move(handler));
}
