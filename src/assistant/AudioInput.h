#pragma once

// The microphone as dictation uses it: the format it records in, a tap that receives its sound in
// buffers of a fixed number of frames on the main thread, start and stop, and word when it stops
// by itself.

#include <QString>

#include <functional>
#include <optional>

class QAudioBuffer;
class QAudioFormat;

class AudioInput {
public:
    using Tap = std::function<void(const QAudioBuffer& buffer)>;
    // Why the input stopped by itself, in Russian.
    using Stopped = std::function<void(const QString& reason)>;

    virtual ~AudioInput() = default;

    // The format of the default input; a sample rate of 0 or less when there is no usable input.
    virtual QAudioFormat format() const = 0;
    // Buffers of `frames` frames in format() go to `tap` while the input runs.
    virtual void installTap(int frames, Tap tap) = 0;
    virtual void removeTap() = 0;
    // The reason, in Russian, when recording cannot start.
    virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;
    // `stopped` hears, on the main thread and once a start, that the running input stopped by itself
    // (the device gone, an error, no sound while it should flow). An input that cannot stop by
    // itself never calls it.
    virtual void whenStopped(Stopped stopped) { (void)stopped; }
};
