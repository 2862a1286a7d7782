#pragma once
// The sound output device through libpulse (PulseAudio, or PipeWire's pulse server): one playback
// stream on the default sink, float 48000 Hz stereo, a small buffer (about two periods of the
// asked size). The stream is corked and flushed while the engine says nothing sounds, so neither
// this process nor the server wakes in silence. While corked it asks for a long buffer, since the
// server runs the sink at the smallest latency any stream asks for, corked ones included; made
// active again it asks for the small one and, once the server has it, writes the first block
// (a millisecond of silence ahead of the sound, which uncorking may cut) into the still corked
// stream and uncorks it. Nothing is written before the server answers, so a stalled server never
// gets a backlog; the mixer leaves out what of the waiting sounds is over by then. A sink that
// keeps sleeping on the long buffer after the stream woke (the server asks for nothing more
// within `kWakeBound`: the sound goes unheard; PulseAudio's null sink does this where no other
// stream holds it awake) has the stream rest on the small buffer from then on. Closing ends the
// stream but keeps the connection to the server (it costs neither side anything while idle), so
// opening again needs one round trip less; a connection the server dropped is made again. Whatever buffer
// the server grants is used; the granted period is logged once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/ports/audio_output.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace tocka {

class PulseAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    // Longer than this from uncorking to the server's next request, and the sink slept through
    // the wake.
    static constexpr std::chrono::milliseconds kWakeBound{20};

    // Lives on the application's main thread (where deviceLost() is emitted), whichever thread
    // creates it.
    explicit PulseAudioOutput(QObject* parent = nullptr);
    ~PulseAudioOutput() override;

    // Whether a sound server answers now (connects and disconnects).
    Availability available() const override;
    AudioOpenResult open(int bufferFrames, Render render) override;
    void close() override;
    bool isOpen() const override;
    void setActive(bool active) override;

    // The period (minimum request) the server granted at the last open, in frames (0 before).
    int grantedPeriodFrames() const { return granted_.load(); }
    // Whether the open stream is corked (false when closed).
    bool isCorked() const;
    // Whether the stream rests on the small buffer, since the sink once slept through a wake.
    bool restsOnSmallBuffer() const { return restsShort_.load(); }

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onSounding(pa_stream* stream, int success, void* self);
    static void onUncorked(pa_stream* stream, int success, void* self);
    void writeLocked(std::size_t bytes); // mainloop lock held
    void checkWake();                    // mainloop lock held
    void closeStreamLocked(); // the stream only; the connection stays for the next open
    void closeLocked();       // everything, the mainloop thread included
    void noticeLoss(); // mainloop thread
    void handleLoss(std::uint64_t generation);

    mutable std::mutex lock_; // open/close/isOpen callers; never taken by the mainloop thread
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Render render_;
    std::atomic<bool> active_{false};
    std::atomic<bool> lost_{false};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> granted_{0};
    std::atomic<bool> restsShort_{false}; // the sink slept through a wake once: no long buffer
    int loggedPeriod_ = 0;
    // Mainloop lock held for these:
    bool restarting_ = false;      // the next write is the first after uncorking
    std::uint32_t periodBytes_ = 0; // the period asked for at open
    bool waking_ = false;          // made active, the server has not confirmed the uncork yet
    int wakesInFlight_ = 0;        // small-buffer requests not answered yet
    bool firstRequestDue_ = false;  // uncorked, the server has not asked for more yet
    std::chrono::steady_clock::time_point uncorkedAt_{};
};

} // namespace tocka
