#include "assistant/MicrophoneInput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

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
        const QString failure = startFailure(m_source->error());
        m_source.reset();
        return failure;
    }
    QObject::connect(recorded, &QIODevice::readyRead, m_source.get(),
                     [this, recorded] { m_tap.feed(recorded->readAll()); });
    return std::nullopt;
}

void MicrophoneInput::stop() {
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
}
