/*
 * Drives a Dictation with a fake microphone and a fake recogniser and checks the texts and endings
 * it reports. RecordingInput sends synthesised speech through the real AudioTap, and
 * FakeRecognizer keeps a TaskRecord for a recognition, through which a test sees the audio
 * received and delivers results or errors by hand. Dictation owns the fakes, while their state
 * lives in the tests, so it can be read from outside. A dictation is started, its authorisation
 * question is answered, and then the test plays sound and speaks for the recogniser. The last
 * tests also try the default Dictation and MicrophoneInput.
 */
#include "assistant/Dictation.h"

#include "assistant/AudioTap.h"
#include "assistant/MicrophoneInput.h"

#include <QAudioBuffer>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A recording of Russian speech made by espeak-ng: its format and its samples.
struct Recording {
    QAudioFormat format;
    // Raw 16-bit PCM without the WAV headers, with channels interleaved.
    QByteArray samples;
};

// Little-endian fields byte by byte; 0 past the end.
quint32 le(const QByteArray& bytes, qsizetype at, int size) {
    if (at < 0 || at + size > bytes.size()) {
        return 0;
    }
    quint32 value = 0;
    // Going from the highest byte down, each shift makes room for the next lower one: the bytes 10
    // 00 00 00 in hex give 16. The cast to uchar keeps a byte of 0x80 or more from spreading its
    // sign into the higher bits.
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | uchar(bytes[at + i]);
    }
    return value;
}

quint32 le32(const QByteArray& bytes, qsizetype at) {
    return le(bytes, at, 4);
}

quint16 le16(const QByteArray& bytes, qsizetype at) {
    return quint16(le(bytes, at, 2));
}

// The PCM chunks of a RIFF WAVE file (16-bit samples, as espeak-ng writes them).
std::optional<Recording> readWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // The head is 12 bytes: the RIFF tag, a size and the WAVE tag. Chunks begin right after it.
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    Recording recording;
    // A chunk header takes 8 bytes, four for the id and four for the size, so a shorter tail ends
    // the walk.
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qsizetype size = le32(bytes, at + 4);
        const qsizetype body = at + 8;
        // Tag 1 is plain PCM, and the bits per sample stand at offset 14 of the chunk. With
        // another encoding or width the format stays invalid, and the file is refused after the
        // loop.
        if (id == "fmt " && size >= 16 && le16(bytes, body) == 1 && le16(bytes, body + 14) == 16) {
            recording.format.setChannelCount(le16(bytes, body + 2));
            recording.format.setSampleRate(int(le32(bytes, body + 4)));
            recording.format.setSampleFormat(QAudioFormat::Int16);
        } else if (id == "data") {
            // mid() stops at the end of the file, so a size that overstates the data still gives
            // the samples that are there.
            recording.samples = bytes.mid(body, size);
        }
        // RIFF pads a chunk to an even length without counting the extra byte in its size. A body
        // of 7 bytes therefore moves the position by 8 + 7 + 1 = 16; without the pad the next id
        // would be read one byte off.
        at = body + size + (size % 2);
    }
    if (!recording.format.isValid() || recording.samples.isEmpty()) {
        return std::nullopt;
    }
    return recording;
}

// Speaks the text into a WAV file.
std::optional<Recording> speak(const QString& folder, const QString& text) {
    const QString path = folder + QStringLiteral("/speech.wav");
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-w"), path, text});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without espeak-ng ends up here too. The exit code has a meaning only after a normal exit,
    // hence the status is checked first.
    if (!espeak.waitForFinished(60000) || espeak.exitStatus() != QProcess::NormalExit ||
        espeak.exitCode() != 0) {
        return std::nullopt;
    }
    return readWav(path);
}

// A microphone that plays a recording: the bytes go through the same tap as the microphone's,
// in pieces of a size a sound card might hand over.
class RecordingInput : public AudioInput {
public:
    // Belongs to the test and must outlive the input, which keeps a reference to it. The input
    // itself disappears into Dictation.
    struct State {
        bool running = false;
        bool tapped = false;
        // Counts starts that succeeded; a refused one leaves it as it was.
        int starts = 0;
        // When set, start() returns this text and the microphone does not run.
        std::optional<QString> startFailure;
    };

    RecordingInput(Recording recording, State& state)
        : m_recording(std::move(recording))
        , m_state(state) {}

    QAudioFormat format() const override { return m_recording.format; }
    // The caller chooses the block size in frames. Pieces fed by play() have another size, and the
    // tap gathers them into buffers of the requested one.
    void installTap(int frames, Tap tap) override {
        m_tap.install(frames, m_recording.format, std::move(tap));
        m_state.tapped = true;
    }
    void removeTap() override {
        m_tap.remove();
        m_state.tapped = false;
    }
    std::optional<QString> start() override {
        if (m_state.startFailure) {
            return m_state.startFailure;
        }
        m_state.running = true;
        ++m_state.starts;
        return std::nullopt;
    }
    // The tap stays in place: stopping and removing the tap are separate calls, and the tests look
    // at both flags.
    void stop() override { m_state.running = false; }
    void whenStopped(Stopped stopped) override { m_stopped = std::move(stopped); }

    // The microphone goes by itself, saying why.
    void pullOut(const QString& reason) const {
        if (m_stopped) {
            // The call goes through a copy, so the function stays alive even if it leads to
            // m_stopped being replaced or this input being destroyed.
            const Stopped stopped = m_stopped;
            stopped(reason);
        }
    }

    // Plays the next `bytes` of the recording (all of the rest when negative).
    void play(qsizetype bytes = -1) {
        const qsizetype end =
            bytes < 0 ? m_recording.samples.size() : std::min(m_recording.samples.size(), m_played + bytes);
        while (m_played < end) {
            // 1001 is odd, so a piece can end in the middle of a 16-bit sample. The tap has to
            // join the halves again, or the byte comparison in the first dictation test would
            // fail.
            const qsizetype piece = std::min<qsizetype>(1001, end - m_played);
            // The position moves on even while the microphone is stopped: sound played then is
            // lost, not kept for later.
            if (m_state.running) {
                m_tap.feed(m_recording.samples.mid(m_played, piece));
            }
            m_played += piece;
        }
    }

private:
    Recording m_recording;
    State& m_state;
    AudioTap m_tap;
    Stopped m_stopped;
    // Bytes played so far; a second play() goes on from here.
    qsizetype m_played = 0;
};

// What one recognition of the fake recogniser was asked and received.
struct TaskRecord {
    SpeechRequestOptions options;
    // The samples of all buffers joined together, for comparison with the recording; buffers keeps
    // them apart, for checks of length and format.
    QByteArray audio;
    QList<QAudioBuffer> buffers;
    bool audioEnded = false;
    bool cancelled = false;
    SpeechHandler handler; // empty once the task is destroyed

    void deliver(const std::optional<SpeechResult>& result, const std::optional<SpeechError>& error) const {
        // Once the task is destroyed the handler is empty and a late answer is dropped. The copy
        // matters because the callback may destroy the task, whose destructor clears handler while
        // the call is still running.
        if (handler) {
            const SpeechHandler copy = handler;
            copy(result, error);
        }
    }
};

// Notes what is done to it in a record shared with the recogniser's state, so a test can still
// read the record after Dictation has destroyed the task.
class FakeTask : public SpeechRecognitionTask {
public:
    explicit FakeTask(std::shared_ptr<TaskRecord> record)
        : m_record(std::move(record)) {}
    ~FakeTask() override { m_record->handler = nullptr; }

    void append(const QAudioBuffer& buffer) override {
        m_record->buffers.append(buffer);
        m_record->audio.append(buffer.constData<char>(), buffer.byteCount());
    }
    // This and cancel() leave a mark and answer nothing, so the test decides whether a last result
    // follows and when.
    void endAudio() override { m_record->audioEnded = true; }
    void cancel() override { m_record->cancelled = true; }

private:
    std::shared_ptr<TaskRecord> m_record;
};

// A recogniser the test drives: it answers the authorisation question and reports results and
// errors when told.
class FakeRecognizer : public SpeechRecognizer {
public:
    struct State {
        bool available = true;
        bool onDevice = true;
        // The authorisation question still open, or empty if none is waiting. Calling it gives the
        // answer.
        std::function<void(SpeechAuthorization)> pendingAnswer;
        // One record per recognition, in the order they were started, so the size also counts the
        // restarts.
        QList<std::shared_ptr<TaskRecord>> tasks;
    };

    explicit FakeRecognizer(State& state)
        : m_state(state) {}

    // Keeps the callback instead of calling it, which holds the question open and lets a test call
    // stop() before the answer.
    void requestAuthorization(std::function<void(SpeechAuthorization)> answer) override {
        m_state.pendingAnswer = std::move(answer);
    }
    bool isAvailable() const override { return m_state.available; }
    bool supportsOnDeviceRecognition() const override { return m_state.onDevice; }
    std::unique_ptr<SpeechRecognitionTask> recognize(const SpeechRequestOptions& options,
                                                     SpeechHandler handler) override {
        auto record = std::make_shared<TaskRecord>();
        record->options = options;
        record->handler = std::move(handler);
        m_state.tasks.append(record);
        return std::make_unique<FakeTask>(record);
    }

private:
    State& m_state;
};

// Stands for a stretch without speech. Domain and code must both match for Dictation to restart
// instead of ending with an error.
const SpeechError kSilence{SpeechError::recognizerDomain, SpeechError::noSpeech, QStringLiteral("Нет речи")};

// A test gets its own Dictation over the two fakes, while the recording is synthesised once for
// the whole suite. m_texts and m_ends log the callbacks in order; std::nullopt in m_ends is an end
// without an error.
class DictationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        s_recording = speak(folder.path(), QStringLiteral("раз два три"));
        ASSERT_TRUE(s_recording) << "espeak-ng made no readable WAV file";
    }

    void SetUp() override {
        ASSERT_TRUE(s_recording);
        auto input = std::make_unique<RecordingInput>(*s_recording, m_input);
        // Taken before the input moves into Dictation, which owns it from then on. The pointer is
        // good only as long as that Dictation keeps its input.
        m_player = input.get();
        m_dictation =
            std::make_unique<Dictation>(std::make_unique<FakeRecognizer>(m_recognizer), std::move(input));
    }

    // The logs are not cleared here, so a test that starts several dictations adds to them or
    // clears them itself.
    void start() {
        m_dictation->start(
            [this](const QString& text, bool isFinal) {
                m_texts.append({text, isFinal});
            },
            [this](std::optional<DictationError> error) { m_ends.append(error); });
    }
    void answer(SpeechAuthorization answer = SpeechAuthorization::Authorized) {
        ASSERT_TRUE(m_recognizer.pendingAnswer);
        // The question is taken out before it is answered, so a new one raised during the call is
        // not wiped and the old one cannot be answered twice.
        const auto pending = std::exchange(m_recognizer.pendingAnswer, nullptr);
        pending(answer);
    }
    void startListening() {
        start();
        answer();
        ASSERT_TRUE(m_dictation->isRunning());
    }
    // The newest recognition. At least one must have been started, because last() needs a
    // non-empty list.
    const TaskRecord& current() const { return *m_recognizer.tasks.last(); }
    void say(const QString& text, bool isFinal) const {
        current().deliver(SpeechResult{text, isFinal}, std::nullopt);
    }
    void silence() const { current().deliver(std::nullopt, kSilence); }

    static std::optional<Recording> s_recording;
    // This state and the recogniser's are declared before m_dictation and so destroyed after it;
    // the fakes inside hold references to both.
    RecordingInput::State m_input;
    FakeRecognizer::State m_recognizer;
    RecordingInput* m_player = nullptr;
    std::unique_ptr<Dictation> m_dictation;
    QList<std::pair<QString, bool>> m_texts;
    QList<std::optional<DictationError>> m_ends;
};

std::optional<Recording> DictationTest::s_recording;

using Texts = QList<std::pair<QString, bool>>;

} // namespace

// A final result closes a stretch of speech and starts the next recognition. The closed text is
// kept and put before what comes later, so "три" from the second recognition is reported as "раз
// два три". Within a stretch a newer result replaces the one before it.
TEST_F(DictationTest, TwoStretchesOfSpeechAndTheRecordingReachesTheRecognizer) {
    startListening();
    EXPECT_TRUE(m_input.running);
    EXPECT_TRUE(current().options.reportPartialResults);
    EXPECT_TRUE(current().options.requiresOnDeviceRecognition);

    // Half of the sound goes to the first recognition and the rest is held back until the restart,
    // so both have something to hear.
    m_player->play(s_recording->samples.size() / 2);
    say(QStringLiteral("раз"), false);
    // The space and line break around the words must be trimmed, since the log expects plain "раз
    // два".
    say(QStringLiteral(" раз два\n"), false);
    say(QStringLiteral("раз два"), true);
    ASSERT_EQ(m_recognizer.tasks.size(), 2) << "a final stretch starts a new recognition";
    // If the halfway point left a buffer partly filled, this sound must complete it; dropping it
    // at the restart would leave a gap in the joined bytes checked below.
    m_player->play();
    say(QStringLiteral("три"), false);
    say(QStringLiteral("три"), true);
    EXPECT_EQ(m_texts, (Texts{{QStringLiteral("раз"), false},
                              {QStringLiteral("раз два"), false},
                              {QStringLiteral("раз два"), true},
                              {QStringLiteral("раз два три"), false},
                              {QStringLiteral("раз два три"), true}}));
    EXPECT_TRUE(m_ends.isEmpty());

    // The samples arrive in whole buffers of 1024 frames, in order, split between the recognitions.
    const qsizetype bufferBytes = 1024 * s_recording->format.bytesPerFrame();
    QByteArray heard;
    for (const auto& task : m_recognizer.tasks) {
        heard += task->audio;
        for (const QAudioBuffer& buffer : task->buffers) {
            EXPECT_EQ(buffer.frameCount(), 1024);
            EXPECT_EQ(buffer.format(), s_recording->format);
        }
    }
    EXPECT_FALSE(m_recognizer.tasks[0]->audio.isEmpty());
    EXPECT_FALSE(m_recognizer.tasks[1]->audio.isEmpty());
    ASSERT_GT(s_recording->samples.size(), 4 * bufferBytes) << "espeak-ng spoke too short a recording";
    // The integer division leaves out an unfilled buffer at the end. With 16-bit mono a buffer is
    // 2048 bytes, so of 10000 bytes 4 buffers or 8192 bytes are expected, and 1808 never reach a
    // recogniser.
    EXPECT_EQ(heard, s_recording->samples.left(s_recording->samples.size() / bufferBytes * bufferBytes));

    // The third recognition hears nothing more: stopping ends the dictation without an error.
    m_dictation->stop();
    EXPECT_TRUE(current().audioEnded);
    // After stop() a silence closes the dictation instead of restarting the recognition, and it
    // adds no text.
    silence();
    EXPECT_EQ(m_ends, (QList<std::optional<DictationError>>{std::nullopt}));
    EXPECT_FALSE(m_dictation->isRunning());
    EXPECT_FALSE(m_input.running);
    EXPECT_FALSE(m_input.tapped);
    EXPECT_TRUE(current().cancelled);
    EXPECT_EQ(m_texts.size(), 5);
}

// The first recognition and seven restarts make 8 tasks. The eighth silence ends the dictation
// instead of starting a ninth, so the count is still 8 at the end.
TEST_F(DictationTest, TheEighthSilenceInARowEndsTheDictation) {
    startListening();
    for (int i = 0; i < 7; ++i) {
        silence();
    }
    EXPECT_EQ(m_recognizer.tasks.size(), 8) << "each silence restarts the recognition";
    EXPECT_TRUE(m_texts.isEmpty());
    EXPECT_TRUE(m_ends.isEmpty());
    EXPECT_TRUE(m_dictation->isRunning());
    silence();
    ASSERT_EQ(m_ends.size(), 1);
    ASSERT_TRUE(m_ends[0]);
    EXPECT_EQ(m_ends[0]->message(), QStringLiteral("Молчание — диктовка остановлена"));
    // Although the silence was reported by the recogniser, this end is of the audio kind and
    // carries a message of its own, not the recogniser's description.
    EXPECT_EQ(m_ends[0]->kind, DictationError::Kind::Audio);
    EXPECT_FALSE(m_dictation->isRunning());
    EXPECT_FALSE(m_input.running);
    EXPECT_TRUE(current().cancelled);
    EXPECT_EQ(m_recognizer.tasks.size(), 8);
}

// Five silences and then seven make twelve, well past the limit of eight, yet the dictation runs
// on because the word between them, even as a partial result, sets the count back to 0. One more
// silence is the eighth since the word.
TEST_F(DictationTest, ARecognisedWordResetsTheSilenceCount) {
    startListening();
    for (int i = 0; i < 5; ++i) {
        silence();
    }
    say(QStringLiteral("раз"), false);
    for (int i = 0; i < 7; ++i) {
        silence();
    }
    EXPECT_TRUE(m_ends.isEmpty());
    EXPECT_TRUE(m_dictation->isRunning());
    silence();
    ASSERT_EQ(m_ends.size(), 1);
    EXPECT_EQ(m_ends[0]->message(), QStringLiteral("Молчание — диктовка остановлена"));
    EXPECT_EQ(m_texts, (Texts{{QStringLiteral("раз"), false}}));
}

// With the question still open there is nothing to tear down, so the end is reported when the
// answer comes. Even a granted permission then opens neither the microphone nor a recognition.
TEST_F(DictationTest, StopWhileTheAuthorisationQuestionIsOpen) {
    start();
    EXPECT_FALSE(m_dictation->isRunning());
    m_dictation->stop();
    EXPECT_TRUE(m_ends.isEmpty()) << "stop itself calls nothing back";
    answer();
    EXPECT_EQ(m_ends, (QList<std::optional<DictationError>>{std::nullopt}));
    EXPECT_TRUE(m_recognizer.tasks.isEmpty());
    EXPECT_EQ(m_input.starts, 0);
    EXPECT_FALSE(m_dictation->isRunning());
}

// The rounds share one Dictation, which shows that it can be started again after a refusal. The
// three refusals give the same message, and the microphone is not touched.
TEST_F(DictationTest, AnyAnswerButAuthorisedIsRefused) {
    for (const SpeechAuthorization refusal :
         {SpeechAuthorization::Denied, SpeechAuthorization::Restricted, SpeechAuthorization::NotDetermined}) {
        SCOPED_TRACE(int(refusal));
        m_ends.clear();
        start();
        answer(refusal);
        ASSERT_EQ(m_ends.size(), 1);
        ASSERT_TRUE(m_ends[0]);
        EXPECT_EQ(
            m_ends[0]->message(),
            QStringLiteral(
                "Нет доступа к микрофону / распознаванию речи (настройки системы → конфиденциальность)"));
        EXPECT_EQ(m_input.starts, 0);
        EXPECT_TRUE(m_recognizer.tasks.isEmpty());
    }
}

// Stopping ends the sound but not yet the dictation, which waits for the last words. The final
// "два три" replaces the partial "два" and follows the "раз" kept from the first stretch.
TEST_F(DictationTest, StopDuringSpeechDeliversTheFinalTextOnce) {
    startListening();
    say(QStringLiteral("раз"), true);
    say(QStringLiteral("два"), false);
    m_dictation->stop();
    EXPECT_TRUE(current().audioEnded);
    EXPECT_TRUE(m_dictation->isRunning()) << "the recogniser still has to answer";
    EXPECT_TRUE(m_ends.isEmpty());
    say(QStringLiteral("два три"), true);
    EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("раз два три"), true}));
    EXPECT_EQ(m_ends, (QList<std::optional<DictationError>>{std::nullopt}));
    EXPECT_FALSE(m_dictation->isRunning());
    EXPECT_FALSE(m_input.running);
    EXPECT_EQ(m_recognizer.tasks.size(), 2) << "no recognition after the stop";
}

// Once stop() was called, an error from the recogniser no longer matters to the caller and becomes
// a plain end. The partial word stays as it was shown and is not repeated as final.
TEST_F(DictationTest, AnErrorAfterStopEndsWithoutIt) {
    startListening();
    say(QStringLiteral("раз"), false);
    m_dictation->stop();
    current().deliver(std::nullopt, SpeechError{QStringLiteral("zarnik.audio"), 5, QStringLiteral("Сбой")});
    EXPECT_EQ(m_ends, (QList<std::optional<DictationError>>{std::nullopt}));
    EXPECT_EQ(m_texts, (Texts{{QStringLiteral("раз"), false}}));
}

// If the recogniser never answers after stop(), a timer tears the dictation down and no end is
// reported. Callers must not count on the end callback in this case.
TEST_F(DictationTest, AStopTheRecognizerDoesNotAnswerEndsWithoutACallback) {
    startListening();
    say(QStringLiteral("раз"), false);
    m_dictation->stop();
    // The reference stays good after the task is destroyed, because the recogniser's state shares
    // ownership of the record.
    const TaskRecord& task = current();
    EXPECT_TRUE(m_dictation->isRunning());
    // qWaitFor runs the event loop, without which the timer could not fire. The 30 seconds are an
    // upper bound for a slow machine, not the expected delay.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_dictation->isRunning(); }, 30000));
    EXPECT_FALSE(m_input.running);
    EXPECT_TRUE(task.cancelled);
    EXPECT_TRUE(m_ends.isEmpty());
    EXPECT_EQ(m_texts, (Texts{{QStringLiteral("раз"), false}}));
    // A late answer of the cancelled recognition reaches nobody.
    task.deliver(SpeechResult{QStringLiteral("раз два"), true}, std::nullopt);
    EXPECT_TRUE(m_ends.isEmpty());
    EXPECT_EQ(m_texts.size(), 1);
}

// The first dictation gets its final result before the timer set by stop() has fired, and the
// second starts within that time. The old timer must then recognise that its dictation is over and
// leave the new one running.
TEST_F(DictationTest, TheDelayedTearDownSparesTheNextDictation) {
    startListening();
    m_dictation->stop();
    say(QStringLiteral("раз"), true);
    ASSERT_EQ(m_ends.size(), 1);
    startListening();
    // Armed after the first dictation's grace timer with the same delay, so it fires after it.
    bool graceOver = false;
    QTimer::singleShot(700, [&graceOver] { graceOver = true; });
    ASSERT_TRUE(QTest::qWaitFor([&graceOver] { return graceOver; }, 30000));
    EXPECT_TRUE(m_dictation->isRunning());
    say(QStringLiteral("два"), false);
    EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("два"), false}))
        << "a new dictation starts with no text";
}

// One error has the wrong code and the other the wrong domain, so neither counts as silence. Both
// end the dictation at once, without a restart, and reach the caller unchanged.
TEST_F(DictationTest, OtherRecognizerErrorsEndTheDictationWithThem) {
    const SpeechError otherCode{SpeechError::recognizerDomain, 7, QStringLiteral("Распознаватель занят")};
    const SpeechError otherDomain{QStringLiteral("zarnik.audio"), SpeechError::noSpeech,
                                  QStringLiteral("Сбой звука")};
    for (const SpeechError& error : {otherCode, otherDomain}) {
        SCOPED_TRACE(error.description.toStdString());
        m_ends.clear();
        startListening();
        say(QStringLiteral("раз"), false);
        current().deliver(std::nullopt, error);
        ASSERT_EQ(m_ends.size(), 1);
        EXPECT_EQ(m_ends[0], DictationError::recognizer(error));
        EXPECT_EQ(m_ends[0]->message(), error.description);
        EXPECT_FALSE(m_dictation->isRunning());
        EXPECT_FALSE(m_input.running);
    }
}

// Permission is given in these rows, and the microphone is what fails. The task list stays empty
// even when start() is refused, so the microphone has to be running before a recognition is begun.
TEST_F(DictationTest, TheMicrophoneFails) {
    struct Case {
        const char* what;
        QAudioFormat format;
        std::optional<QString> startFailure;
        QString message;
    };
    // Differs from the working format in the rate alone, so nothing else can be the cause of the
    // failure.
    QAudioFormat noRate = s_recording->format;
    noRate.setSampleRate(0);
    const Case cases[] = {
        {"no input format", QAudioFormat(), std::nullopt, QStringLiteral("Микрофон не найден")},
        {"a sample rate of 0", noRate, std::nullopt, QStringLiteral("Микрофон не найден")},
        {"recording does not start", s_recording->format, QStringLiteral("Микрофон не открывается"),
         QStringLiteral("Микрофон не открывается")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both states belong to one round and are declared before the Dictation that refers to
        // them, so they outlive it.
        RecordingInput::State input;
        input.startFailure = c.startFailure;
        FakeRecognizer::State recognizer;
        Dictation dictation(
            std::make_unique<FakeRecognizer>(recognizer),
            std::make_unique<RecordingInput>(Recording{c.format, s_recording->samples}, input));
        QList<std::optional<DictationError>> ends;
        dictation.start([](const QString&, bool) {},
                        [&](std::optional<DictationError> error) { ends.append(error); });
        // The fixture's answer() serves its own recogniser, so the question of this local one is
        // answered directly.
        std::exchange(recognizer.pendingAnswer, nullptr)(SpeechAuthorization::Authorized);
        ASSERT_EQ(ends.size(), 1);
        ASSERT_TRUE(ends[0]);
        EXPECT_EQ(ends[0]->message(), c.message);
        EXPECT_TRUE(recognizer.tasks.isEmpty());
        EXPECT_FALSE(input.running);
        EXPECT_FALSE(dictation.isRunning());
    }
}

// Permission does not help when the recogniser is unavailable: the end is reported within the
// answer itself, and the microphone is not started.
TEST_F(DictationTest, AnUnavailableRecognizerEndsAtOnce) {
    m_recognizer.available = false;
    start();
    answer();
    ASSERT_EQ(m_ends.size(), 1);
    EXPECT_EQ(m_ends[0], DictationError::noRecognizer());
    EXPECT_EQ(m_input.starts, 0);
}

// Uses the default Dictation without fakes. The expected message holds only where no Russian model
// is installed, hence the skip.
TEST(ShippedDictationTest, TheSystemHasNoRussianRecognizer) {
    if (QFileInfo::exists(QStringLiteral("/usr/share/pocketsphinx/model/ru-ru"))) {
        GTEST_SKIP() << "this machine has a Russian speech model";
    }
    Dictation dictation;
    QList<std::optional<DictationError>> ends;
    bool texts = false;
    dictation.start([&](const QString&, bool) { texts = true; },
                    [&](std::optional<DictationError> error) { ends.append(error); });
    EXPECT_TRUE(ends.isEmpty()) << "the answer comes later, from the event loop";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ends.isEmpty(); }, 30000));
    ASSERT_TRUE(ends[0]);
    EXPECT_EQ(ends[0]->message(),
              QStringLiteral("Распознавание речи недоступно (нет русского языка в системе)"));
    EXPECT_FALSE(dictation.isRunning());
    EXPECT_FALSE(texts);
}

// A rate of 0 or less is the sign of a missing microphone, the same one that makes a dictation end
// with "Микрофон не найден". With a real device the result would depend on the hardware, so the
// test is skipped.
TEST(MicrophoneInputTest, WithoutAnInputDeviceThereIsNoFormat) {
    if (!QMediaDevices::audioInputs().isEmpty()) {
        GTEST_SKIP() << "this machine has a microphone";
    }
    MicrophoneInput microphone;
    EXPECT_LE(microphone.format().sampleRate(), 0);
}

// A microphone gone mid-speech ends the dictation with the reason it gave. The recognition hears its
// audio out first, so its final words come before the end; a recogniser that does not answer still
// lets the dictation end, the words shown so far left as they are.
TEST_F(DictationTest, AMicrophoneGoneEndsTheDictationWithItsReasonAfterTheWordsHeard) {
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the recogniser answers" : "the recogniser stays silent");
        // Builds a new Dictation for the round and destroys the one before. The logs and the task
        // list belong to the fixture and survive this, so they are cleared by hand; the check for
        // a single recognition depends on it.
        SetUp();
        m_texts.clear();
        m_ends.clear();
        m_recognizer.tasks.clear();
        startListening();
        m_player->play(s_recording->samples.size() / 2);
        say(QStringLiteral("раз"), false);
        m_player->pullOut(QStringLiteral("Микрофон отключён"));
        EXPECT_TRUE(current().audioEnded);
        EXPECT_FALSE(m_input.running);
        EXPECT_FALSE(m_input.tapped);
        if (answers) {
            EXPECT_TRUE(m_ends.isEmpty()) << "the words heard so far come first";
            say(QStringLiteral("раз два"), true);
            EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("раз два"), true}));
        } else {
            // With no answer, the end has to come from a timer. Unlike a stop() that is left
            // unanswered, this end does call back, because the caller has yet to learn the reason.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !m_ends.isEmpty(); }, 60000));
            EXPECT_EQ(m_texts.last(), (std::pair{QStringLiteral("раз"), false}));
        }
        ASSERT_EQ(m_ends.size(), 1);
        EXPECT_EQ(m_ends[0], DictationError::audio(QStringLiteral("Микрофон отключён")));
        EXPECT_FALSE(m_dictation->isRunning());
        EXPECT_TRUE(current().cancelled);
        EXPECT_EQ(m_recognizer.tasks.size(), 1) << "no recognition after the microphone went";
        // A late word from the input about a dictation that has ended changes nothing.
        m_player->pullOut(QStringLiteral("Звук пропал"));
        EXPECT_EQ(m_ends.size(), 1);
        EXPECT_FALSE(m_dictation->isRunning());
    }
}

// A source that has stopped recording, by an error or by itself, is a microphone gone; one that
// records or waits for sound is not.
TEST(MicrophoneInputTest, ASourceThatLeavesRecordingIsAMicrophoneGone) {
    struct Case {
        QAudio::State state;
        QAudio::Error error;
        bool gone;
    };
    // An error counts as gone whatever the state, except an underrun, which leaves an active
    // source recording. Without an error the state decides: stopped and suspended are gone, active
    // and idle are not.
    const Case cases[] = {
        {QAudio::ActiveState, QAudio::NoError, false},       {QAudio::IdleState, QAudio::NoError, false},
        {QAudio::ActiveState, QAudio::UnderrunError, false}, {QAudio::StoppedState, QAudio::NoError, true},
        {QAudio::SuspendedState, QAudio::NoError, true},     {QAudio::StoppedState, QAudio::FatalError, true},
        {QAudio::IdleState, QAudio::IOError, true},          {QAudio::ActiveState, QAudio::OpenError, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.state) << ' ' << int(c.error));
        const std::optional<QString> reason = MicrophoneInput::stoppedBy(c.state, c.error);
        EXPECT_EQ(reason.has_value(), c.gone);
        if (reason) {
            // The reason is one fixed text for all these states and errors, and it becomes the
            // message the dictation ends with.
            EXPECT_EQ(*reason, QStringLiteral("Микрофон отключён"));
        }
    }
}
