// The on-device recogniser with Debian's English model, fed synthesized speech through the
// microphone's path at 48 kHz float stereo.

#include "assistant/PocketSphinxRecognizer.h"

#include "SpeechFixtures.h"
#include "assistant/Dictation.h"
#include "assistant/SpeechAudio.h"
#include "assistant/SpeechDecoder.h"
#include "assistant/SpeechModelCheck.h"
#include "cli/Dispatch.h"

#include <QAudioBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Texts = QList<std::pair<QString, bool>>;
using Ends = QList<std::optional<DictationError>>;

bool eventually(const std::function<bool()>& done, int ms = 60000) {
    return QTest::qWaitFor(done, ms);
}

const QString kQuiet = QStringLiteral("quiet");
const QString kFirst = QStringLiteral("one-two-three");
const QString kSecond = QStringLiteral("four-five-six");

QStringList quiet(int quarters) {
    QStringList names;
    for (int i = 0; i < quarters; ++i) {
        names.append(kQuiet);
    }
    return names;
}

// The real recogniser, counting the recognitions asked of it.
class CountingRecognizer : public SpeechRecognizer {
public:
    CountingRecognizer(QStringList folders, int& count)
        : m_real(std::move(folders))
        , m_count(count) {}

    void requestAuthorization(std::function<void(SpeechAuthorization)> answer) override {
        m_real.requestAuthorization(std::move(answer));
    }
    bool isAvailable() const override { return m_real.isAvailable(); }
    bool supportsOnDeviceRecognition() const override { return m_real.supportsOnDeviceRecognition(); }
    std::unique_ptr<SpeechRecognitionTask> recognize(const SpeechRequestOptions& options,
                                                     SpeechHandler handler) override {
        ++m_count;
        return m_real.recognize(options, std::move(handler));
    }

private:
    PocketSphinxRecognizer m_real;
    int& m_count;
};

class PocketSphinxRecognizerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_model.isValid()); }

    // A dictation over the model in `folders` with a microphone playing `names`.
    void dictate(const QStringList& names, FixturePlayer::Pace pace = FixturePlayer::Pace::Buffers,
                 QStringList folders = {}) {
        if (folders.isEmpty()) {
            folders = {m_model.path()};
        }
        const QByteArray sound = SpeechFixtures::microphone(names);
        ASSERT_FALSE(sound.isEmpty());
        auto player = std::make_unique<FixturePlayer>(sound, pace);
        m_player = player.get();
        m_dictation = std::make_unique<Dictation>(
            std::make_unique<CountingRecognizer>(std::move(folders), m_recognitions), std::move(player));
        m_dictation->start(
            [this](const QString& text, bool isFinal) {
                m_texts.append({text, isFinal});
            },
            [this](std::optional<DictationError> error) { m_ends.append(error); });
    }
    qsizetype finals() const {
        return std::count_if(m_texts.begin(), m_texts.end(), [](const auto& text) { return text.second; });
    }
    // Stops and waits until the dictation has ended, with no error or (the recogniser not answering
    // in time) no callback.
    void stopAndExpectAnOrdinaryEnd() {
        m_dictation->stop();
        ASSERT_TRUE(eventually([&] { return !m_dictation->isRunning(); }));
        EXPECT_LE(m_ends.size(), 1);
        if (!m_ends.isEmpty()) {
            EXPECT_EQ(m_ends[0], std::nullopt) << m_ends[0]->message().toStdString();
        }
    }

    EnglishModel m_model;
    int m_recognitions = 0;
    FixturePlayer* m_player = nullptr;
    std::unique_ptr<Dictation> m_dictation;
    Texts m_texts;
    Ends m_ends;
};

std::string describe(const Texts& texts) {
    QString out;
    for (const auto& [text, isFinal] : texts) {
        out += (isFinal ? QStringLiteral("final «") : QStringLiteral("partial «")) + text +
               QStringLiteral("»\n");
    }
    return out.toStdString();
}

} // namespace

TEST_F(PocketSphinxRecognizerTest, PartialResultsComeBeforeTheFinalText) {
    dictate(quiet(2) + QStringList{kFirst} + quiet(6));
    ASSERT_TRUE(eventually([&] { return finals() == 1 || !m_ends.isEmpty(); })) << describe(m_texts);
    ASSERT_TRUE(m_ends.isEmpty()) << m_ends[0]->message().toStdString();
    ASSERT_GE(m_texts.size(), 2) << describe(m_texts);
    EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("one two three"), true})) << describe(m_texts);
    for (qsizetype i = 0; i + 1 < m_texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(m_texts[i].second);
        EXPECT_FALSE(m_texts[i].first.isEmpty());
        EXPECT_NE(m_texts[i], m_texts[i + 1]) << "a partial result only when the words change";
    }
    EXPECT_EQ(m_recognitions, 2) << "a final stretch starts a new recognition";
    stopAndExpectAnOrdinaryEnd();
    EXPECT_EQ(finals(), 1);
    EXPECT_FALSE(m_player->isPlaying());
}

TEST_F(PocketSphinxRecognizerTest, TwoStretchesAcrossAPauseAreJoinedByASpace) {
    dictate(quiet(2) + QStringList{kFirst} + quiet(6) + QStringList{kSecond} + quiet(6));
    ASSERT_TRUE(eventually([&] { return finals() == 2 || !m_ends.isEmpty(); })) << describe(m_texts);
    ASSERT_TRUE(m_ends.isEmpty()) << m_ends[0]->message().toStdString();
    const QString first = QStringLiteral("one two three");
    const QString both = QStringLiteral("one two three four five six");
    const qsizetype firstFinal = m_texts.indexOf(std::pair{first, true});
    ASSERT_GT(firstFinal, 0) << "partial texts before the first final one\n" << describe(m_texts);
    ASSERT_GT(m_texts.size(), firstFinal + 2) << "partial texts before the second final one\n"
                                              << describe(m_texts);
    EXPECT_EQ(m_texts.last(), (std::pair{both, true})) << describe(m_texts);
    for (qsizetype i = firstFinal + 1; i + 1 < m_texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(m_texts[i].second);
        EXPECT_TRUE(m_texts[i].first.startsWith(first + u' ')) << m_texts[i].first.toStdString();
    }
    EXPECT_EQ(m_recognitions, 3);
    stopAndExpectAnOrdinaryEnd();
}

// All the sound arrives before the first stretch is over: what follows the pause still reaches the
// recognition that listens next.
TEST_F(PocketSphinxRecognizerTest, SoundThatArrivesBeforeAStretchIsOverReachesTheNextRecognition) {
    dictate(quiet(2) + QStringList{kFirst} + quiet(6) + QStringList{kSecond} + quiet(6),
            FixturePlayer::Pace::AtOnce);
    ASSERT_TRUE(eventually([&] { return finals() == 2 || !m_ends.isEmpty(); })) << describe(m_texts);
    ASSERT_TRUE(m_ends.isEmpty()) << m_ends[0]->message().toStdString();
    EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("one two three four five six"), true}))
        << describe(m_texts);
    stopAndExpectAnOrdinaryEnd();
}

TEST_F(PocketSphinxRecognizerTest, SilenceRestartsQuietlySevenTimesAndTheEighthEndsTheDictation) {
    dictate(quiet(1), FixturePlayer::Pace::Loop);
    ASSERT_TRUE(eventually([&] { return !m_ends.isEmpty(); }, 180000)) << m_recognitions;
    ASSERT_TRUE(m_ends[0]);
    EXPECT_EQ(m_ends[0]->message(), QStringLiteral("Молчание — диктовка остановлена"));
    EXPECT_TRUE(m_texts.isEmpty()) << describe(m_texts);
    EXPECT_EQ(m_recognitions, 8);
    EXPECT_FALSE(m_dictation->isRunning());
    EXPECT_FALSE(m_player->isPlaying());
}

namespace {

// One recognition asked of the recogniser directly, with what its handler heard.
struct Recognition {
    Texts texts;
    QList<SpeechError> errors;
    std::unique_ptr<SpeechRecognitionTask> task;

    bool ended() const { return !errors.isEmpty() || (!texts.isEmpty() && texts.last().second); }
};

std::unique_ptr<Recognition> recognize(SpeechRecognizer& recognizer) {
    auto recognition = std::make_unique<Recognition>();
    Recognition* heard = recognition.get();
    recognition->task =
        recognizer.recognize(SpeechRequestOptions{}, [heard](const std::optional<SpeechResult>& result,
                                                             const std::optional<SpeechError>& error) {
            if (result) {
                heard->texts.append({result->text, result->isFinal});
            }
            if (error) {
                heard->errors.append(*error);
            }
        });
    return recognition;
}

// The microphone's sound in buffers of 1024 frames.
class Buffers {
public:
    explicit Buffers(const QStringList& names)
        : m_bytes(SpeechFixtures::microphone(names)) {}
    explicit Buffers(QByteArray bytes)
        : m_bytes(std::move(bytes)) {}

    bool atEnd() const { return m_at >= m_bytes.size(); }
    // The next buffer to the task; the events run between buffers.
    void playOne(SpeechRecognitionTask& task) {
        send(task);
        QCoreApplication::processEvents();
    }
    // All the buffers with no events between them, as a busy machine hands them over.
    void sendAll(SpeechRecognitionTask& task) {
        while (!atEnd()) {
            send(task);
        }
    }
    // Plays until `done` holds or the sound ends; whether it held.
    bool playUntil(SpeechRecognitionTask& task, const std::function<bool()>& done) {
        while (!done() && !atEnd()) {
            playOne(task);
        }
        return done() || eventually(done);
    }
    void playAll(SpeechRecognitionTask& task) {
        while (!atEnd()) {
            playOne(task);
        }
    }

private:
    void send(SpeechRecognitionTask& task) {
        const qsizetype size = 1024 * SpeechFixtures::microphoneFormat().bytesPerFrame();
        task.append(QAudioBuffer(m_bytes.mid(m_at, size), SpeechFixtures::microphoneFormat()));
        m_at += size;
    }

    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// The microphone's sound of `names`, `gain` times as loud.
QByteArray louder(const QStringList& names, float gain) {
    QByteArray bytes = SpeechFixtures::microphone(names);
    for (qsizetype at = 0; at + qsizetype(sizeof(float)) <= bytes.size(); at += sizeof(float)) {
        float sample = 0;
        memcpy(&sample, bytes.constData() + at, sizeof sample);
        sample *= gain;
        memcpy(bytes.data() + at, &sample, sizeof sample);
    }
    return bytes;
}

} // namespace

// Cancelled or destroyed in the middle of a stretch, a recognition says nothing more, and the
// words it heard do not reach the next one.
TEST_F(PocketSphinxRecognizerTest, ARecognitionCancelledOrDestroyedMidStretchSaysNothingMore) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        PocketSphinxRecognizer recognizer({m_model.path()});
        std::unique_ptr<Recognition> first = recognize(recognizer);
        Buffers speech(quiet(2) + QStringList{kFirst} + quiet(6));
        ASSERT_TRUE(speech.playUntil(*first->task, [&] { return !first->texts.isEmpty(); }));
        ASSERT_FALSE(first->ended()) << describe(first->texts);
        const Texts heardBefore = first->texts;
        std::unique_ptr<SpeechRecognitionTask> kept = std::move(first->task);
        if (destroy) {
            kept.reset();
        } else {
            kept->cancel();
            speech.playAll(*kept);
        }

        // The next recognition hears its own words only, so the cancelled one had its chance to speak.
        std::unique_ptr<Recognition> second = recognize(recognizer);
        Buffers next(quiet(2) + QStringList{kSecond} + quiet(6));
        ASSERT_TRUE(next.playUntil(*second->task, [&] { return second->ended(); }))
            << describe(second->texts);
        EXPECT_TRUE(second->errors.isEmpty());
        EXPECT_EQ(second->texts.last(), (std::pair{QStringLiteral("four five six"), true}))
            << describe(second->texts);
        EXPECT_EQ(first->texts, heardBefore);
        EXPECT_TRUE(first->errors.isEmpty());
    }
}

// The sound queued after a stretch ended by itself is heard by the next recognition, once: the one
// after that hears only what is left.
TEST_F(PocketSphinxRecognizerTest, SoundKeptForTheNextRecognitionIsHeardOnce) {
    PocketSphinxRecognizer recognizer({m_model.path()});
    std::unique_ptr<Recognition> first = recognize(recognizer);
    Buffers speech(quiet(2) + QStringList{kFirst} + quiet(6) + QStringList{kSecond} + quiet(6));
    speech.sendAll(*first->task);
    ASSERT_TRUE(eventually([&] { return first->ended(); }));
    ASSERT_FALSE(first->texts.isEmpty());
    EXPECT_EQ(first->texts.last(), (std::pair{QStringLiteral("one two three"), true}))
        << describe(first->texts);

    std::unique_ptr<Recognition> second = recognize(recognizer);
    ASSERT_TRUE(eventually([&] { return second->ended(); }));
    ASSERT_FALSE(second->texts.isEmpty());
    EXPECT_EQ(second->texts.last(), (std::pair{QStringLiteral("four five six"), true}))
        << describe(second->texts);

    std::unique_ptr<Recognition> third = recognize(recognizer);
    third->task->endAudio();
    ASSERT_TRUE(eventually([&] { return third->ended(); }));
    EXPECT_TRUE(third->texts.isEmpty()) << describe(third->texts);
    ASSERT_EQ(third->errors.size(), 1);
    EXPECT_EQ(third->errors[0].code, SpeechError::noSpeech);
}

// Everything one recognition of `bytes` says, played in buffers until it ends.
static Texts heardIn(SpeechRecognizer& recognizer, const QByteArray& bytes) {
    std::unique_ptr<Recognition> recognition = recognize(recognizer);
    Buffers sound(bytes);
    sound.playAll(*recognition->task);
    recognition->task->endAudio();
    if (!eventually([&] { return recognition->ended(); })) {
        return {{QStringLiteral("no end"), false}};
    }
    return recognition->texts;
}

// A recognition hears its sound as a new recogniser would, whatever the ones before it heard: the
// level a soft voice left, a task dropped while the resampler still held its sound.
TEST_F(PocketSphinxRecognizerTest, WhatEarlierRecognitionsHeardDoesNotChangeTheWords) {
    const QByteArray sound = SpeechFixtures::microphone(QStringList{kFirst} + quiet(6));
    PocketSphinxRecognizer fresh({m_model.path()});
    const Texts expected = heardIn(fresh, sound);
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_EQ(expected.last(), (std::pair{QStringLiteral("one two three"), true})) << describe(expected);

    enum class Before { SoftVoice, TaskDropped, CancelledBeforeItBegan };
    for (const Before before : {Before::SoftVoice, Before::TaskDropped, Before::CancelledBeforeItBegan}) {
        SCOPED_TRACE(int(before));
        PocketSphinxRecognizer recognizer({m_model.path()});
        std::unique_ptr<Recognition> earlier;
        std::unique_ptr<Recognition> cancelled;
        switch (before) {
        case Before::SoftVoice:
            heardIn(recognizer, louder(quiet(2) + QStringList{kSecond} + quiet(6), 0.05f));
            break;
        case Before::TaskDropped: {
            earlier = recognize(recognizer);
            Buffers loud(louder(QStringList{kSecond}, 4.0f));
            loud.sendAll(*earlier->task);
            earlier.reset();
            break;
        }
        case Before::CancelledBeforeItBegan: {
            // The decoder is still busy with the soft voice when the next one is asked and cancelled.
            earlier = recognize(recognizer);
            Buffers soft(louder(quiet(2) + QStringList{kSecond} + quiet(6), 0.05f));
            soft.sendAll(*earlier->task);
            cancelled = recognize(recognizer);
            cancelled->task->cancel();
            break;
        }
        }
        EXPECT_EQ(heardIn(recognizer, sound), expected);
    }
}

// The sound taken by the decoder leaves room for more: far more than its queue holds passes over time.
TEST_F(PocketSphinxRecognizerTest, MoreSoundThanTheQueueHoldsIsHeardOverTime) {
    PocketSphinxRecognizer recognizer({m_model.path()});
    // Each quiet recognition ends with its audio, keeping nothing for the next.
    const QByteArray silence = SpeechFixtures::microphone(quiet(16));
    ASSERT_LT(SpeechFixtures::seconds(silence.size()), SpeechDecoder::noSpeechSeconds);
    qsizetype sent = 0;
    while (sent <= SpeechDecoder::maxQueuedBytes + silence.size()) {
        std::unique_ptr<Recognition> quietOne = recognize(recognizer);
        Buffers(silence).sendAll(*quietOne->task);
        quietOne->task->endAudio();
        sent += silence.size();
        ASSERT_TRUE(eventually([&] { return quietOne->ended(); })) << sent;
        ASSERT_TRUE(quietOne->texts.isEmpty()) << describe(quietOne->texts);
        ASSERT_EQ(quietOne->errors.size(), 1);
        EXPECT_EQ(quietOne->errors[0].code, SpeechError::noSpeech);
    }
    std::unique_ptr<Recognition> last = recognize(recognizer);
    Buffers speech(quiet(2) + QStringList{kFirst} + quiet(6));
    ASSERT_TRUE(speech.playUntil(*last->task, [&] { return last->ended(); })) << describe(last->texts);
    ASSERT_TRUE(last->errors.isEmpty()) << last->errors[0].description.toStdString();
    EXPECT_EQ(last->texts.last(), (std::pair{QStringLiteral("one two three"), true}));
}

TEST_F(PocketSphinxRecognizerTest, TheEndOfTheAudioInMidStretchGivesTheWordsHeardAsFinal) {
    PocketSphinxRecognizer recognizer({m_model.path()});
    std::unique_ptr<Recognition> recognition = recognize(recognizer);
    Buffers speech(quiet(2) + QStringList{kFirst});
    speech.playAll(*recognition->task);
    recognition->task->endAudio();
    ASSERT_TRUE(eventually([&] { return recognition->ended(); })) << describe(recognition->texts);
    EXPECT_TRUE(recognition->errors.isEmpty());
    EXPECT_EQ(recognition->texts.last(), (std::pair{QStringLiteral("one two three"), true}))
        << describe(recognition->texts);
    // More sound after the end changes nothing.
    const Texts ended = recognition->texts;
    Buffers more(QStringList{kSecond} + quiet(6));
    more.playAll(*recognition->task);
    std::unique_ptr<Recognition> next = recognize(recognizer);
    Buffers after(quiet(2) + QStringList{kSecond} + quiet(6));
    ASSERT_TRUE(after.playUntil(*next->task, [&] { return next->ended(); }));
    EXPECT_EQ(recognition->texts, ended);
}

TEST_F(PocketSphinxRecognizerTest, AnIncompleteOrDamagedModelIsRefusedNamingTheFolderAndTheFile) {
    struct Case {
        const char* what;
        std::function<void(const QDir&)> damage;
        QString problem; // after "Модель распознавания речи в папке «…» "
    };
    const auto remove = [](const char* file) {
        return [file](const QDir& folder) {
            ASSERT_TRUE(QFile::remove(folder.filePath(QString::fromLatin1(file))));
        };
    };
    const auto replace = [](const char* file, qsizetype keep) {
        return [file, keep](const QDir& folder) {
            const QString path = folder.filePath(QString::fromLatin1(file));
            QFile original(path);
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            const QByteArray start = keep < 0 ? QByteArray("not a model\n") : original.read(keep);
            original.close();
            ASSERT_TRUE(QFile::remove(path));
            QFile damaged(path);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(start);
        };
    };
    const QString damaged = QStringLiteral("не загружается: её файлы повреждены или не от pocketsphinx");
    const Case cases[] = {
        {"no acoustic model",
         [](const QDir& folder) {
             ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("en-us"))).removeRecursively());
         },
         QStringLiteral("неполна: нет папки акустической модели (с файлом «mdef»)")},
        {"no means", remove("en-us/means"),
         QStringLiteral("неполна: нет файла «en-us/means» акустической модели")},
        {"no mixture weights", remove("en-us/sendump"),
         QStringLiteral(
             "неполна: нет файла «en-us/mixture_weights» или «en-us/sendump» акустической модели")},
        {"no language model", remove("digits.lm"),
         QStringLiteral("неполна: нет языковой модели (файла .lm или .lm.bin)")},
        {"no dictionary", remove("digits.dic"),
         QStringLiteral("неполна: нет словаря произношений (файла .dic)")},
        // pocketsphinx ends the process that loads this one.
        {"cut transition matrices", replace("en-us/transition_matrices", 100), damaged},
        {"cut model definition", replace("en-us/mdef", 1000), damaged},
        {"a language model that is none", replace("digits.lm", -1), damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnglishModel model;
        ASSERT_TRUE(model.isValid());
        c.damage(QDir(model.path()));
        m_texts.clear();
        m_ends.clear();
        dictate(QStringList{kFirst}, FixturePlayer::Pace::Buffers, {model.path()});
        ASSERT_TRUE(eventually([&] { return !m_ends.isEmpty(); }));
        ASSERT_TRUE(m_ends[0]);
        EXPECT_EQ(m_ends[0]->message(),
                  QStringLiteral("Модель распознавания речи в папке «%1» ").arg(model.path()) + c.problem);
        EXPECT_FALSE(m_dictation->isRunning());
        EXPECT_TRUE(m_texts.isEmpty());
    }
}

// The same folder whole again is heard, so the refusals above came from what was missing.
TEST_F(PocketSphinxRecognizerTest, AModelMadeWholeAgainIsUsed) {
    const QString dictionary = QDir(m_model.path()).filePath(QStringLiteral("digits.dic"));
    const QString aside = dictionary + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(dictionary, aside));
    dictate(QStringList{kFirst});
    ASSERT_TRUE(eventually([&] { return !m_ends.isEmpty(); }));
    ASSERT_TRUE(m_ends[0]);
    EXPECT_EQ(m_ends[0]->kind, DictationError::Kind::Recognizer);
    ASSERT_TRUE(QFile::rename(aside, dictionary));
    m_ends.clear();
    dictate(quiet(2) + QStringList{kFirst} + quiet(6));
    ASSERT_TRUE(eventually([&] { return finals() == 1 || !m_ends.isEmpty(); })) << describe(m_texts);
    EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("one two three"), true}));
}

// The folders are searched again at each recognition, and the model found then is the one used.
TEST_F(PocketSphinxRecognizerTest, ARecognitionUsesTheModelFoundWhenItBegins) {
    EnglishModel second;
    ASSERT_TRUE(second.isValid());
    {
        QFile languageModel(QDir(second.path()).filePath(QStringLiteral("digits.lm")));
        ASSERT_TRUE(languageModel.open(QIODevice::WriteOnly | QIODevice::Truncate));
        languageModel.write("not a model\n");
    }
    PocketSphinxRecognizer recognizer({m_model.path(), second.path()});
    const QByteArray sound = SpeechFixtures::microphone(quiet(2) + QStringList{kFirst} + quiet(6));
    const Texts heard = heardIn(recognizer, sound);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.last(), (std::pair{QStringLiteral("one two three"), true})) << describe(heard);

    const QString dictionary = QDir(m_model.path()).filePath(QStringLiteral("digits.dic"));
    ASSERT_TRUE(QFile::rename(dictionary, dictionary + QStringLiteral(".aside")));
    std::unique_ptr<Recognition> next = recognize(recognizer);
    Buffers(sound).sendAll(*next->task);
    next->task->endAudio();
    ASSERT_TRUE(eventually([&] { return next->ended(); }));
    EXPECT_TRUE(next->texts.isEmpty()) << describe(next->texts);
    ASSERT_EQ(next->errors.size(), 1);
    EXPECT_EQ(next->errors[0].code, SpeechError::modelUnusable);
    EXPECT_TRUE(next->errors[0].description.contains(second.path()))
        << next->errors[0].description.toStdString();
}

TEST_F(PocketSphinxRecognizerTest, WithoutAModelFolderTheRecognizerIsUnavailable) {
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QStringList absent = {QDir(empty.path()).filePath(QStringLiteral("ru")),
                                QDir(empty.path()).filePath(QStringLiteral("ru-ru"))};
    EXPECT_FALSE(PocketSphinxRecognizer(absent).isAvailable());
    dictate(QStringList{kFirst}, FixturePlayer::Pace::Buffers, absent);
    ASSERT_TRUE(eventually([&] { return !m_ends.isEmpty(); }));
    EXPECT_EQ(m_ends[0], DictationError::noRecognizer());
    EXPECT_EQ(m_ends[0]->message(),
              QStringLiteral("Распознавание речи недоступно (нет русского языка в системе)"));
    EXPECT_EQ(m_recognitions, 0);
    EXPECT_EQ(m_player->playedSeconds(), 0.0);
}

// The shipped dictation looks in the user's data folder for speech, then in the system's; a model put
// there is heard (here the English one stands in for a Russian model).
TEST_F(PocketSphinxRecognizerTest, TheShippedDictationFindsAModelInTheUsersDataFolder) {
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(home.isEmpty()) << "the test main gives each program a home of its own";
    const QString user = QDir(home).filePath(QStringLiteral("zarnik/speech/ru"));
    EXPECT_EQ(SpeechModels::russianFolders(),
              (QStringList{user, QStringLiteral("/usr/share/pocketsphinx/model/ru-ru")}));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(user).path()));
    ASSERT_TRUE(QFile::link(m_model.path(), user));
    const QByteArray sound = SpeechFixtures::microphone(quiet(2) + QStringList{kFirst} + quiet(6));
    Dictation dictation(std::make_unique<PocketSphinxRecognizer>(), std::make_unique<FixturePlayer>(sound));
    dictation.start(
        [this](const QString& text, bool isFinal) {
            m_texts.append({text, isFinal});
        },
        [this](std::optional<DictationError> error) { m_ends.append(error); });
    const bool heard = eventually([&] { return finals() == 1 || !m_ends.isEmpty(); });
    dictation.stop();
    QFile::remove(user);
    ASSERT_TRUE(heard);
    ASSERT_TRUE(m_ends.isEmpty()) << m_ends[0]->message().toStdString();
    EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("one two three"), true}));
}

namespace {

// Every file under `folder`, with its size.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.append(it.filePath() + u' ' + QString::number(it.fileInfo().size()));
    }
    files.sort();
    return files;
}

qsizetype openSockets() {
    qsizetype sockets = 0;
    for (const QString& fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files)) {
        char target[256] = {};
        const QByteArray path = QStringLiteral("/proc/self/fd/%1").arg(fd).toLocal8Bit();
        if (readlink(path.constData(), target, sizeof target - 1) > 0 &&
            QByteArray(target).startsWith("socket:")) {
            ++sockets;
        }
    }
    return sockets;
}

} // namespace

// Dictation keeps the sound and the text in memory: nothing lands in the home (but the record of the
// models checked), the working folder or the temporary folder, and no connection is opened.
TEST_F(PocketSphinxRecognizerTest, NothingIsWrittenAndNothingIsSent) {
    const QTemporaryDir work;
    const QTemporaryDir temporary;
    ASSERT_TRUE(work.isValid() && temporary.isValid());
    const QString home = QDir::homePath();
    const QString wasCurrent = QDir::currentPath();
    const QByteArray wasTemporary = qgetenv("TMPDIR");
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    qputenv("TMPDIR", temporary.path().toUtf8());
    QStringList homeBefore = filesUnder(home);
    const QStringList modelBefore = filesUnder(m_model.path());
    const qsizetype socketsBefore = openSockets();

    dictate(quiet(2) + QStringList{kFirst} + quiet(6) + QStringList{kSecond} + quiet(6));
    const bool heard = eventually([&] { return finals() == 2 || !m_ends.isEmpty(); });
    const qsizetype socketsWhile = openSockets();
    stopAndExpectAnOrdinaryEnd();
    m_dictation.reset();

    QDir::setCurrent(wasCurrent);
    qputenv("TMPDIR", wasTemporary);
    ASSERT_TRUE(heard) << describe(m_texts);
    EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("one two three four five six"), true}));
    // The one file written is the record of the models that passed their check: it names files, no
    // sound and no word.
    QStringList homeAfter = filesUnder(home);
    const QString record = SpeechModelCheck::recordPath();
    ASSERT_TRUE(record.startsWith(home + u'/')) << record.toStdString();
    homeAfter.removeIf([&](const QString& file) { return file.startsWith(record + u' '); });
    homeBefore.removeIf([&](const QString& file) { return file.startsWith(record + u' '); });
    EXPECT_EQ(homeAfter, homeBefore);
    QFile kept(record);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray keptBytes = kept.readAll();
    for (const char* word : {"one", "two", "three", "four", "five", "six"}) {
        EXPECT_FALSE(keptBytes.contains(word)) << word;
    }
    EXPECT_EQ(filesUnder(m_model.path()), modelBefore);
    EXPECT_EQ(filesUnder(work.path()), QStringList());
    EXPECT_EQ(filesUnder(temporary.path()), QStringList());
    EXPECT_EQ(socketsWhile, socketsBefore);
}

namespace {

// The two clips in turn, `clips` of them, a quarter of a second apart: speech that goes on, since
// the engine waits for half a second of silence before it calls a stretch over.
QStringList counting(int clips) {
    QStringList names;
    for (int i = 0; i < clips; ++i) {
        if (i > 0) {
            names.append(kQuiet);
        }
        names.append(i % 2 == 0 ? kFirst : kSecond);
    }
    return names;
}

qsizetype words(const QString& text) {
    return text.split(u' ', Qt::SkipEmptyParts).size();
}

// What a plain pocketsphinx decoder hears, as one utterance, in the sound the microphone gives
// playing the fixtures `names`, brought to the model's 16 kHz, with the model in `folder`.
QString plainDecoding(const QString& folder, const QStringList& names) {
    const std::optional<Result<SpeechModel, QString>> model = SpeechModels::read(folder);
    if (!model || !model->ok()) {
        return QStringLiteral("(no model)");
    }
    std::vector<qint16> sound;
    SpeechAudio audio(16000);
    audio.convert(SpeechFixtures::microphone(names), SpeechFixtures::microphoneFormat(), sound);
    audio.flush(sound);
    err_set_logfp(nullptr);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", qPrintable(model->value().acoustic),
                                   "-lm", qPrintable(model->value().languageModel), "-dict",
                                   qPrintable(model->value().dictionary), nullptr);
    ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
    if (!decoder) {
        return QStringLiteral("(no decoder)");
    }
    ps_start_utt(decoder);
    ps_process_raw(decoder, sound.data(), sound.size(), FALSE, FALSE);
    ps_end_utt(decoder);
    const char* hypothesis = ps_get_hyp(decoder, nullptr);
    const QString text = hypothesis ? QString::fromUtf8(hypothesis).simplified() : QString();
    ps_free(decoder);
    cmd_ln_free_r(config);
    return text;
}

} // namespace

// Speech that goes on past the no-speech limit, speech that begins late, and a long request with short
// pauses are heard whole: the dictation's text is what a plain decoder hears in the same sound, its
// stretches joined.
TEST_F(PocketSphinxRecognizerTest, ALongOrLateRequestIsHeardAsAPlainDecoderHearsIt) {
    struct Case {
        const char* what;
        QStringList names;
    };
    const QStringList pause = quiet(3);
    const Case cases[] = {
        {"eight seconds of speech", quiet(2) + counting(6) + quiet(6)},
        {"speech four seconds after the press", quiet(16) + counting(4) + quiet(6)},
        {"twenty-five seconds of speech with short pauses",
         counting(6) + pause + counting(6) + pause + counting(6) + quiet(6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString plain = plainDecoding(m_model.path(), c.names);
        ASSERT_GE(words(plain), 12) << plain.toStdString();
        m_texts.clear();
        m_ends.clear();
        dictate(c.names);
        // Words lost show as a wait that never ends, then in the text.
        EXPECT_TRUE(eventually([&] {
            return !m_ends.isEmpty() || (!m_texts.isEmpty() && m_texts.last().second &&
                                         words(m_texts.last().first) >= words(plain));
        }));
        ASSERT_TRUE(m_ends.isEmpty()) << m_ends[0]->message().toStdString();
        ASSERT_FALSE(m_texts.isEmpty());
        EXPECT_EQ(m_texts.last().first, plain) << describe(m_texts);
        stopAndExpectAnOrdinaryEnd();
    }
}

// A microphone that stops in the middle of speech (between two words, before the engine's pause) ends
// the dictation with its Russian text; the words it gave are heard out and stay.
TEST_F(PocketSphinxRecognizerTest, AMicrophoneThatStopsMidSpeechEndsTheDictationKeepingItsWords) {
    const QStringList given = quiet(2) + counting(2) + quiet(1);
    dictate(given + counting(4) + quiet(6));
    m_player->stallAfter(SpeechFixtures::microphone(given).size());
    ASSERT_TRUE(eventually([&] { return !m_ends.isEmpty(); })) << describe(m_texts);
    ASSERT_EQ(m_ends.size(), 1);
    ASSERT_TRUE(m_ends[0]);
    EXPECT_EQ(m_ends[0]->message(), QStringLiteral("Микрофон отключён"));
    ASSERT_FALSE(m_texts.isEmpty());
    const QString plain = plainDecoding(m_model.path(), given);
    EXPECT_EQ(m_texts.last(), (std::pair{plain, true})) << describe(m_texts);
    EXPECT_FALSE(m_dictation->isRunning());
    EXPECT_FALSE(m_player->isPlaying());
}

namespace {

// The model's checks go through a program that counts them.
class CountedChecks {
public:
    CountedChecks() {
        QFile script(m_folder.filePath(QStringLiteral("check")));
        m_valid = m_folder.isValid() && script.open(QIODevice::WriteOnly) &&
                  script.write("#!/bin/sh\necho checked >> '" + QFile::encodeName(log()) + "'\nexec '" +
                               QByteArray(ZARNIK_BINARY) + "' \"$@\"\n") > 0 &&
                  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SpeechModelCheck::setProgram(script.fileName());
    }
    ~CountedChecks() { SpeechModelCheck::setProgram(QStringLiteral(ZARNIK_BINARY)); }
    CountedChecks(const CountedChecks&) = delete;
    CountedChecks& operator=(const CountedChecks&) = delete;

    bool isValid() const { return m_valid; }
    qsizetype count() const {
        QFile file(log());
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    }

private:
    QString log() const { return m_folder.filePath(QStringLiteral("checks")); }

    QTemporaryDir m_folder;
    bool m_valid = false;
};

// The same bytes written again, with the file's time put back to the nanosecond.
void rewriteInPlace(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The link to a file replaced by a copy of it.
void replaceByACopy(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::copy(target, path));
}

} // namespace

// Each start of the program has a recogniser of its own. A model checked once is only loaded at the
// next start: its check's verdict stays while its files stay as they are. A file rewritten, even with
// its time put back, is checked again; a model that does not load is checked at every start.
TEST_F(PocketSphinxRecognizerTest, AModelCheckedAtOneStartIsOnlyLoadedAtTheNext) {
    const CountedChecks checks;
    ASSERT_TRUE(checks.isValid());
    const QByteArray sound = SpeechFixtures::microphone(quiet(2) + QStringList{kFirst} + quiet(6));
    const std::pair heard{QStringLiteral("one two three"), true};
    const auto start = [&] {
        PocketSphinxRecognizer recognizer({m_model.path()});
        const Texts texts = heardIn(recognizer, sound);
        return texts.isEmpty() ? std::pair{QString(), false} : texts.last();
    };
    EXPECT_EQ(start(), heard);
    EXPECT_EQ(checks.count(), 1);
    EXPECT_EQ(start(), heard);
    EXPECT_EQ(checks.count(), 1) << "the second start loads the model without a check";

    rewriteInPlace(QDir(m_model.path()).filePath(QStringLiteral("digits.dic")));
    EXPECT_EQ(start(), heard);
    EXPECT_EQ(checks.count(), 2);
    EXPECT_EQ(start(), heard);
    EXPECT_EQ(checks.count(), 2);

    // A file of the acoustic model counts as well.
    replaceByACopy(QDir(m_model.path()).filePath(QStringLiteral("en-us/noisedict")));
    EXPECT_EQ(start(), heard);
    EXPECT_EQ(checks.count(), 3);
    EXPECT_EQ(start(), heard);
    EXPECT_EQ(checks.count(), 3);

    {
        QFile languageModel(QDir(m_model.path()).filePath(QStringLiteral("digits.lm")));
        ASSERT_TRUE(languageModel.open(QIODevice::WriteOnly | QIODevice::Truncate));
        languageModel.write("not a model\n");
    }
    for (int refused = 1; refused <= 2; ++refused) {
        SCOPED_TRACE(refused);
        PocketSphinxRecognizer recognizer({m_model.path()});
        std::unique_ptr<Recognition> recognition = recognize(recognizer);
        recognition->task->endAudio();
        ASSERT_TRUE(eventually([&] { return recognition->ended(); }));
        ASSERT_EQ(recognition->errors.size(), 1);
        EXPECT_EQ(recognition->errors[0].code, SpeechError::modelUnusable);
        EXPECT_EQ(checks.count(), 3 + refused);
    }
}

// A recognition cancelled while its beginning still waits behind another one's sound is over for
// good: an end of its audio sent after the cancel gets no answer.
TEST_F(PocketSphinxRecognizerTest, ARecognitionCancelledBeforeItBeganSaysNothingAfterwards) {
    const std::optional<Result<SpeechModel, QString>> model = SpeechModels::read(m_model.path());
    ASSERT_TRUE(model && model->ok());
    std::mutex mutex;
    int firstCalls = 0;
    int cancelledCalls = 0;
    bool lastEnded = false;
    SpeechDecoder decoder;
    const auto counting = [&](int& calls) {
        return [&](const std::optional<SpeechResult>&, const std::optional<SpeechError>&) {
            const std::lock_guard lock(mutex);
            ++calls;
        };
    };
    const quint64 first = decoder.begin(*model, counting(firstCalls));
    // One stretch; the silence after its pause is kept for the next recognition.
    const QByteArray sound = SpeechFixtures::microphone(quiet(2) + QStringList{kFirst} + quiet(6));
    const qsizetype size = 1024 * SpeechFixtures::microphoneFormat().bytesPerFrame();
    for (qsizetype at = 0; at < sound.size(); at += size) {
        decoder.append(first, sound.mid(at, size), SpeechFixtures::microphoneFormat());
    }
    const quint64 cancelled = decoder.begin(*model, counting(cancelledCalls));
    decoder.cancel(cancelled);
    decoder.endAudio(cancelled);
    const quint64 last = decoder.begin(
        *model, [&](const std::optional<SpeechResult>& result, const std::optional<SpeechError>& error) {
            const std::lock_guard lock(mutex);
            lastEnded = lastEnded || error || (result && result->isFinal);
        });
    decoder.endAudio(last);
    ASSERT_TRUE(eventually([&] {
        const std::lock_guard lock(mutex);
        return lastEnded;
    }));
    const std::lock_guard lock(mutex);
    EXPECT_GT(firstCalls, 0);
    EXPECT_EQ(cancelledCalls, 0);
}

// The program started with the hidden argument only tries the model, and says by its exit status
// whether it loaded; a damaged file on which the engine ends its process ends that start alone.
TEST_F(PocketSphinxRecognizerTest, TheProgramStartedForACheckTriesTheModelAlone) {
    struct Case {
        const char* what;
        std::function<void(const QDir&)> damage;
        std::optional<int> status; // none: the engine ends the process with a status of its own
    };
    const auto cut = [](const char* file, qsizetype keep) {
        return [file, keep](const QDir& folder) {
            const QString path = folder.filePath(QString::fromLatin1(file));
            QFile original(path);
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            const QByteArray start = original.read(keep);
            original.close();
            ASSERT_TRUE(QFile::remove(path));
            QFile damaged(path);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write(start);
        };
    };
    const Case cases[] = {
        {"whole", [](const QDir&) {}, 0},
        {"cut transition matrices", cut("en-us/transition_matrices", 100), std::nullopt},
        {"cut language model", cut("digits.lm", 20), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnglishModel english;
        ASSERT_TRUE(english.isValid());
        c.damage(QDir(english.path()));
        const std::optional<Result<SpeechModel, QString>> model = SpeechModels::read(english.path());
        ASSERT_TRUE(model && model->ok());
        QProcess check;
        check.start(QStringLiteral(ZARNIK_BINARY),
                    {QString::fromLatin1(SpeechModelCheck::argument), model->value().acoustic,
                     model->value().languageModel, model->value().dictionary});
        ASSERT_TRUE(check.waitForFinished(120000));
        EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
        if (c.status) {
            EXPECT_EQ(check.exitCode(), *c.status);
        } else {
            EXPECT_NE(check.exitCode(), 0);
        }
        EXPECT_EQ(check.readAllStandardOutput(), QByteArray());
    }
}

// The program names itself as the one that checks models, before any of its modes runs.
TEST(SpeechModelCheckTest, TheProgramChecksModelsByStartingItself) {
    SpeechModelCheck::setProgram(QString());
    QString named;
    char name[] = "zarnik";
    char* argv[] = {name, nullptr};
    const int status = Dispatch::run(1, argv, [&](int, char**, const WindowRequest&) {
        named = SpeechModelCheck::program();
        return 7;
    });
    SpeechModelCheck::setProgram(QStringLiteral(ZARNIK_BINARY));
    EXPECT_EQ(status, 7);
    EXPECT_EQ(named, QStringLiteral("/proc/self/exe"));
}
