/*
 * Records from the system's default audio input and passes the bytes on to the tap as they arrive.
 * Opening a source wires two signals: incoming data, which feeds the watch and the tap, and state
 * changes, which may end the recording. An end that nobody asked for goes through stopped() to the
 * owner's handler, whereas stop() cuts the state signal first and so stays silent.
 */
#include "assistant/MicrophoneInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

namespace {

QString startFailure(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError:
        return QStringLiteral("Микрофон не открывается");
    case QAudio::IOError:
        return QStringLiteral("Звук с микрофона не читается");
    case QAudio::UnderrunError:
    case QAudio::FatalError:
    case QAudio::NoError:
        break;
    }
    return QStringLiteral("Звуковая система недоступна");
}

} // namespace

MicrophoneInput::MicrophoneInput() = default;

MicrophoneInput::~MicrophoneInput() {
    stop();
}

QAudioFormat MicrophoneInput::format() const {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    // With no input device the format is a default, invalid one.
    return device.isNull() ? QAudioFormat() : device.preferredFormat();
}

void MicrophoneInput::installTap(int frames, Tap tap) {
    m_tap.install(frames, format(), std::move(tap));
}

void MicrophoneInput::removeTap() {
    m_tap.remove();
}

std::optional<QString> MicrophoneInput::start() {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    m_source = std::make_unique<QAudioSource>(device, format());
    QIODevice* recorded = m_source->start();
    if (!recorded || m_source->error() != QAudio::NoError) {
        // Read before the reset, which destroys the source holding the error.
        const QString failure = startFailure(m_source->error());
        m_source.reset();
        return failure;
    }
    QObject::connect(recorded, &QIODevice::readyRead, m_source.get(), [this, recorded] {
        const QByteArray bytes = recorded->readAll();
        // An empty read does not count as sound for the watch.
        if (!bytes.isEmpty()) {
            m_watch.heard();
        }
        m_tap.feed(bytes);
    });
    // Each start takes a new number, so an end queued by an earlier source cannot stop a recording
    // begun since.
    QObject::connect(m_source.get(), &QAudioSource::stateChanged, m_source.get(),
                     [this, start = ++m_starts](QAudio::State state) {
                         const std::optional<QString> reason = stoppedBy(state, m_source->error());
                         if (!reason) {
                             return;
                         }
                         // After the source's own signal, which must not see it go.
                         QTimer::singleShot(0, &m_context, [this, start, reason = *reason] {
                             if (m_source && m_starts == start) {
                                 stopped(reason);
                             }
                         });
                     });
    m_watch.start([this] { stopped(disconnected()); });
    return std::nullopt;
}

void MicrophoneInput::stop() {
    m_watch.stop();
    if (m_source) {
        // Its own stop says nothing.
        QObject::disconnect(m_source.get(), &QAudioSource::stateChanged, nullptr, nullptr);
        m_source->stop();
        m_source.reset();
    }
}

QString MicrophoneInput::disconnected() {
    return QStringLiteral("Микрофон отключён");
}

std::optional<QString> MicrophoneInput::stoppedBy(QAudio::State state, QAudio::Error error) {
    // An underrun is not among these, so it does not end the recording by itself.
    if (error == QAudio::IOError || error == QAudio::FatalError || error == QAudio::OpenError) {
        return disconnected();
    }
    if (state == QAudio::StoppedState || state == QAudio::SuspendedState) {
        return disconnected();
    }
    return std::nullopt;
}

// Told once: the source is done with.
void MicrophoneInput::stopped(const QString& reason) {
    // A copy, so the handler may replace m_stopped while it runs. The source is released before
    // the call, which lets the handler start a new recording.
    const Stopped tell = m_stopped;
    stop();
    if (tell) {
        tell(reason);
    }
}
