#pragma once
// The sound output device: one stream of 32-bit float samples, 48000 Hz, two channels
// interleaved (left, right), pulled by a render callback on the device's own thread.

#include <functional>
#include <utility>

#include <QObject>
#include <QString>

#include "platform/ports/availability.h"

namespace tocka {

struct AudioOpenResult {
    bool ok = true;
    QString error; // the device's own description of what failed, when !ok

    static AudioOpenResult opened() { return {}; }
    static AudioOpenResult failed(QString why) { return {false, std::move(why)}; }
    bool operator==(const AudioOpenResult&) const = default;
};

class AudioOutput : public QObject {
    Q_OBJECT
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    // Fills `frames` frames (frames * kChannels floats) at `out`. Runs on the audio thread:
    // no waiting on locks others hold for long, no I/O, no allocation.
    using Render = std::function<void(float* out, int frames)>;

    using QObject::QObject;
    ~AudioOutput() override = default;

    virtual Availability available() const = 0;
    // Opens the default device asking for buffers of `bufferFrames` frames (the device may give
    // more) and starts pulling. Opening while open closes the old stream first.
    virtual AudioOpenResult open(int bufferFrames, Render render) = 0;
    // Stops pulling; the render callback is not called again once this returns.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Whether anything sounds. While inactive an output may stop pulling (and let the device
    // sleep); made active again it pulls at once, so what is mixed by then is played from its
    // start. An open stream starts active. Outputs that always pull ignore this.
    virtual void setActive(bool active) { (void)active; }
    // Frames of buffer the output may keep beyond what open() asked for, from now on: a longer
    // buffer lets the device and the sound server wake less often, and what is mixed from then
    // on is heard that much later. Back to 0 when the output is told it is inactive; given
    // before open(), the stream starts with it. Outputs with a fixed buffer ignore this.
    virtual void setExtraBuffer(int frames) { (void)frames; }
    // Whether the output may keep a long buffer of its own while it plays, placing each new sound
    // by a remix (RemixFrom::nextTaken) where the device takes next. A caller that cannot have
    // what it already mixed given again (a tap copying the mix as first given) says no: the
    // output then keeps its short buffer, and a playing stream goes back to it. Yes at start.
    // Outputs with a fixed buffer ignore this.
    virtual void setLongBufferAllowed(bool allowed) { (void)allowed; }

    // Steps the render back: the next render call is to continue from `frames` frames before
    // where the last one ended, with what is wanted now. Returns how many frames it did step
    // back (0 ... frames; a render keeps only so much of what it gave). Runs on the audio
    // thread, like Render.
    using StepBack = std::function<int(int frames)>;
    // Where a remix starts. `aheadOfWhatPlays`: a little (some tens of milliseconds) ahead of what
    // plays now; the device takes back what it mixed from there where it can, elsewhere the
    // change is heard that much later. `nextTaken`: where the device takes its next frames from
    // the stream; nothing it mixed is taken back, so nothing of a new sound is lost on a device
    // that cannot, and it is heard after the device's own latency.
    enum class RemixFrom { aheadOfWhatPlays, nextTaken };
    // Mixes again what the output holds but has not played yet, from `from`: `stepBack` is asked
    // how far back to go (on the audio thread), and that much of the buffer is replaced by what
    // Render gives from there. For a stream with a long buffer whose new level or sound must be
    // heard promptly. Returns at once; asked again before the last one is done, it is done once
    // more after it. Outputs with a short buffer ignore it: what they mix next is heard soon
    // anyway.
    virtual void remix(StepBack stepBack, RemixFrom from) { (void)stepBack, (void)from; }

signals:
    // The open stream's device went away or stopped; the stream is closed. Main thread.
    void deviceLost();

protected:
    // deviceLost() is delivered on the main thread, so an output without a parent moves there
    // even when another thread creates it. For the constructors of real outputs.
    void liveOnMainThread();
};

} // namespace tocka
