#pragma once

// Synthesized English speech for the on-device recogniser, played as a microphone plays it: the
// fixtures are 16 kHz mono WAV files made once with espeak-ng (voice en-us, 140 words a minute,
// word gaps of 50 ms), brought to 48 kHz float stereo.

#include "assistant/AudioInput.h"
#include "assistant/AudioTap.h"
#include "assistant/SoundWatch.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>

#include <optional>
#include <vector>

namespace SpeechFixtures {

// tests/fixtures/dictation/<name>.wav as 16-bit samples; empty when unreadable.
std::vector<qint16> samples(const QString& name);
// The fixtures one after another, as a microphone records them.
QByteArray microphone(const QStringList& names);
// 48 kHz, two channels, float.
QAudioFormat microphoneFormat();
double seconds(qsizetype microphoneBytes);

} // namespace SpeechFixtures

// A model folder over Debian's English acoustic model, laid out as a Russian one is: its acoustic
// folder "en-us" (of links to Debian's files), a language model and a ".dic" dictionary.
class EnglishModel {
public:
    enum class Words {
        Digits, // the numbers one to ten only, so that every word the engine hears is certain
        All,    // Debian's whole language model and dictionary
    };
    explicit EnglishModel(Words words = Words::Digits);

    bool isValid() const { return m_valid; }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_valid = false;
};

// A microphone that plays recorded bytes through the same tap as the real one, in buffers from its own
// timer, five times as fast as real time; looping, it plays on until stopped. At once, it
// hands over all the bytes in one go, as a machine too busy to run the events would. Its sound is
// watched as the real one's is: one told to stall goes quiet there while it runs, as a microphone
// pulled out does, and is told as stopped; after its bytes it goes quiet without that.
class FixturePlayer : public AudioInput {
public:
    enum class Pace { Buffers, Loop, AtOnce };
    explicit FixturePlayer(QByteArray bytes, Pace pace = Pace::Buffers);

    QAudioFormat format() const override { return SpeechFixtures::microphoneFormat(); }
    void installTap(int frames, Tap tap) override;
    void removeTap() override { m_tap.remove(); }
    std::optional<QString> start() override;
    void stop() override;
    void whenStopped(Stopped stopped) override { m_stopped = std::move(stopped); }

    // Plays no more than `bytes`, then delivers nothing while it runs.
    void stallAfter(qsizetype bytes) { m_stallAt = bytes; }

    bool isPlaying() const { return m_timer.isActive(); }
    // All the bytes have been played at least once.
    bool playedThrough() const { return m_playedThrough; }
    double playedSeconds() const { return SpeechFixtures::seconds(m_total); }

private:
    void tick();

    QByteArray m_bytes;
    Pace m_pace;
    AudioTap m_tap;
    QTimer m_timer;
    QElapsedTimer m_clock;
    SoundWatch m_watch;
    Stopped m_stopped;
    std::optional<qsizetype> m_stallAt;
    qsizetype m_position = 0;
    qsizetype m_total = 0;
    qsizetype m_bufferBytes = 0;
    bool m_playedThrough = false;
};
