/*
 * Turns recorded WAV files into microphone sound, lays out a speech model in a temporary folder
 * and plays the sound from a timer in place of a real device. The samples are read from the files,
 * joined, resampled to 48 kHz stereo and cut by the player into buffers for its tap. A clock
 * started with the player says how many bytes are due, and a running total says how many were
 * delivered. The model's constructor reports no error itself, so its validity has to be asked
 * before its path is used.
 */
#include "SpeechFixtures.h"

#include "assistant/MicrophoneInput.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <soxr.h>

namespace {

const QString kEnglish = QStringLiteral("/usr/share/pocketsphinx/model/en-us");
constexpr int kMicrophoneRate = 48000;
// How much faster than real time the fixtures are played.
constexpr double kSpeed = 5.0;

QString fixture(const QString& name) {
    return QStringLiteral(ZARNIK_TEST_FIXTURES "/dictation/") + name;
}

// The words of the digits model, with their pronunciations from Debian's dictionary.
bool writeDigitsDictionary(const QString& path) {
    QFile lm(fixture(QStringLiteral("digits.lm")));
    QFile all(kEnglish + QStringLiteral("/cmudict-en-us.dict"));
    QFile out(path);
    // The output is opened last, so it is not created when a source cannot be read.
    if (!lm.open(QIODevice::ReadOnly) || !all.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        return false;
    }
    QStringList words;
    for (const QByteArray& line : lm.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A one-word entry of an ARPA model with a back-off weight has three fields, the word in
        // the middle. Markers such as <s> are no words and have no pronunciation.
        if (fields.size() == 3 && !fields[1].startsWith('<')) {
            words.append(QString::fromLatin1(fields[1]));
        }
    }
    int found = 0;
    for (const QByteArray& line : all.readAll().split('\n')) {
        const QString word = QString::fromLatin1(line.left(line.indexOf(' ')));
        // The whole word must match, so a further pronunciation listed as "one(2)" is left out and
        // does not disturb the count.
        if (words.contains(word)) {
            out.write(line + '\n');
            ++found;
        }
    }
    // Fewer entries than words means that a word of the model has no pronunciation, which makes
    // the dictionary unusable.
    return found == words.size();
}

} // namespace

namespace SpeechFixtures {

std::vector<qint16> samples(const QString& name) {
    QFile file(fixture(name + QStringLiteral(".wav")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // RIFF chunks: "fmt " says 16-bit mono at 16 kHz, "data" holds the samples.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        // After the 12 bytes of the RIFF header each chunk has a four-byte name, a four-byte size
        // and its content.
        const qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (bytes.mid(at, 4) == "data" && at + 8 + size <= bytes.size()) {
            std::vector<qint16> out(size_t(size / 2));
            for (size_t i = 0; i < out.size(); ++i) {
                out[i] = qFromLittleEndian<qint16>(bytes.constData() + at + 8 + qsizetype(2 * i));
            }
            return out;
        }
        // Chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size % 2);
    }
    return {};
}

QAudioFormat microphoneFormat() {
    QAudioFormat format;
    format.setSampleRate(kMicrophoneRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

QByteArray microphone(const QStringList& names) {
    std::vector<qint16> all;
    for (const QString& name : names) {
        const std::vector<qint16> part = samples(name);
        all.insert(all.end(), part.begin(), part.end());
    }
    // Going from 16 to 48 kHz triples the samples; 64 more leave room for rounding. The count
    // really made comes back in `made`.
    std::vector<float> mono(all.size() * 3 + 64);
    size_t made = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_error_t error = soxr_oneshot(16000, kMicrophoneRate, 1, all.data(), all.size(), nullptr,
                                            mono.data(), mono.size(), &made, &io, nullptr, nullptr);
    if (error) {
        return {};
    }
    QByteArray bytes(qsizetype(made * 2 * sizeof(float)), Qt::Uninitialized);
    auto* out = reinterpret_cast<float*>(bytes.data());
    for (size_t i = 0; i < made; ++i) {
        // A louder left channel, as a microphone off to one side.
        out[2 * i] = mono[i] * 1.5f;
        // The factors 1.5 and 0.5 average to 1, so mixing the channels gives back the recorded
        // level.
        out[2 * i + 1] = mono[i] * 0.5f;
    }
    return bytes;
}

double seconds(qsizetype microphoneBytes) {
    // A frame is 8 bytes, so 384000 bytes are 48000 frames, or one second.
    return double(microphoneBytes) / double(microphoneFormat().bytesPerFrame()) / kMicrophoneRate;
}

} // namespace SpeechFixtures

EnglishModel::EnglishModel(Words words) {
    if (!m_folder.isValid()) {
        return;
    }
    const QDir folder(m_folder.path());
    const QDir acoustic(kEnglish + QStringLiteral("/en-us"));
    // isEmpty() also holds for a folder that does not exist, so a machine without the acoustic
    // model gives an invalid object.
    bool ok = folder.mkdir(QStringLiteral("en-us")) && !acoustic.isEmpty();
    for (const QString& file : acoustic.entryList(QDir::Files)) {
        ok = ok && QFile::link(acoustic.filePath(file), folder.filePath(QStringLiteral("en-us/") + file));
    }
    if (words == Words::Digits) {
        ok =
            ok &&
            QFile::copy(fixture(QStringLiteral("digits.lm")), folder.filePath(QStringLiteral("digits.lm"))) &&
            writeDigitsDictionary(folder.filePath(QStringLiteral("digits.dic")));
    } else {
        ok = ok &&
             QFile::link(kEnglish + QStringLiteral("/en-us.lm.bin"),
                         folder.filePath(QStringLiteral("en-us.lm.bin"))) &&
             QFile::link(kEnglish + QStringLiteral("/cmudict-en-us.dict"),
                         folder.filePath(QStringLiteral("en-us.dic")));
    }
    m_valid = ok;
}

FixturePlayer::FixturePlayer(QByteArray bytes, Pace pace)
    : m_bytes(std::move(bytes))
    , m_pace(pace) {
    m_timer.setInterval(4);
    // The timer is also the context of the connection, so no tick comes once this member is
    // destroyed.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
}

void FixturePlayer::installTap(int frames, Tap tap) {
    m_bufferBytes = qsizetype(frames) * format().bytesPerFrame();
    m_tap.install(frames, format(), std::move(tap));
}

std::optional<QString> FixturePlayer::start() {
    m_clock.start();
    m_timer.start();
    m_watch.start([this] {
        // Called through a copy, the handler may set another one while it runs.
        const Stopped stopped = m_stopped;
        stop();
        if (stopped) {
            stopped(MicrophoneInput::disconnected());
        }
    });
    return std::nullopt;
}

void FixturePlayer::stop() {
    m_timer.stop();
    m_watch.stop();
}

// Buffers in two uneven pieces each, as a sound card might hand them over, as many as five times
// real time asks for since the start (the events may run late).
void FixturePlayer::tick() {
    const double bytesPerMs = format().bytesPerFrame() * format().sampleRate() / 1000.0;
    // 48000 frames of 8 bytes are 384 bytes a millisecond, so 4 ms at five times the speed ask for
    // 7680 bytes.
    const auto due = qsizetype(double(m_clock.elapsed()) * kSpeed * bytesPerMs);
    // The timer is looked at before each buffer, because a tap that stops the player must end the
    // loop at once.
    while (m_timer.isActive() && (m_total < due || m_pace == Pace::AtOnce)) {
        if (m_stallAt && m_total >= *m_stallAt) {
            // The watch keeps running here, so the silence that follows is told as a lost
            // microphone.
            return;
        }
        if (m_position >= m_bytes.size()) {
            if (m_pace != Pace::Loop) {
                // The end of the bytes is no lost microphone, so the watch is stopped first. The
                // timer runs on, and the player counts as playing until stop().
                m_watch.stop();
                return;
            }
            m_position = 0;
        }
        const qsizetype buffer = m_bufferBytes > 0 ? m_bufferBytes : 8192;
        qsizetype length =
            m_pace == Pace::AtOnce ? m_bytes.size() : std::min(buffer, m_bytes.size() - m_position);
        if (m_stallAt) {
            length = std::min(length, *m_stallAt - m_total);
        }
        // A buffer of 8192 bytes is fed as 2730 and 5462, which cuts through a frame, so the tap
        // has to join the pieces.
        const qsizetype first = length / 3;
        m_tap.feed(m_bytes.mid(m_position, first));
        m_tap.feed(m_bytes.mid(m_position + first, length - first));
        m_watch.heard();
        m_position += length;
        m_total += length;
        m_playedThrough = m_playedThrough || m_position >= m_bytes.size();
    }
}
