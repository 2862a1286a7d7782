#pragma once
// The sound output device through libpulse (PulseAudio, or PipeWire's pulse server): one playback
// stream on the default sink, float 48000 Hz stereo, a small buffer (about three periods of the
// asked size). The stream is corked and flushed while the engine says nothing sounds, so this
// process does not wake in silence. While corked it asks for a somewhat longer buffer (the
// server runs the sink at the smallest latency any stream asks for, corked ones included), short
// enough that a sink sleeping on it still sounds the next click within a few milliseconds. Made
// active again, the stream asks for the small buffer and, once the server has it, writes the
// first block (a millisecond of silence ahead of the sound) into the still corked stream and
// uncorks it. Nothing is written before the server answers, so a stalled server never gets a
// backlog; the mixer leaves out what of the waiting sounds is over by then. Once it plays, the
// stream asks for a long buffer (the sink wakes a hundred times a second instead of seven
// hundred while clicks follow each other, the stream is asked for more fifty times), and each
// new sound is placed by a remix where the sink takes its next frames; not on PipeWire's pulse
// server, whose sinks do not take back what they mixed ahead, where the stream keeps the short
// buffer. Closing ends the stream but keeps the connection to the server (it costs neither side
// anything while idle), so opening again needs one round trip less; a connection the server
// dropped is made again.
// A stream that needs no prompt sound (ambience) asks for more buffer before it opens
// (setExtraBuffer): through PA_STREAM_ADJUST_LATENCY half of it goes to the sink, which then
// wakes that much less often than at its floor; a rest (the cork) ends it. Whatever buffer the
// server grants is used; the granted period is logged once. A remix asks the server where it
// plays now (a timing update) and writes again, over what is buffered from a little ahead of
// there, what the render gives after stepping back; a write behind what the sink has already
// mixed makes the server have the sink take that back (PulseAudio's ALSA and null sinks do), so
// the change is heard within some tens of milliseconds however long the buffer.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/ports/audio_output.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_server_info;
struct pa_buffer_attr;

namespace tocka {

class PulseAudioOutput final : public AudioOutput {
    Q_OBJECT
public:
    // Lives on the application's main thread (where deviceLost() is emitted), whichever thread
    // creates it.
    explicit PulseAudioOutput(QObject* parent = nullptr);
    // A stream the sound server lists under `streamName` ("tocka" for the one above).
    explicit PulseAudioOutput(std::string streamName, QObject* parent = nullptr);
    ~PulseAudioOutput() override;

    // Whether a sound server answers now (connects and disconnects).
    Availability available() const override;
    AudioOpenResult open(int bufferFrames, Render render) override;
    void close() override;
    bool isOpen() const override;
    void setActive(bool active) override;
    void setExtraBuffer(int frames) override;
    void setLongBufferAllowed(bool allowed) override;
    void remix(StepBack stepBack, RemixFrom from) override;

    // The period (minimum request) the server granted at the last open, in frames (0 before).
    int grantedPeriodFrames() const { return granted_.load(); }
    // Whether the open stream is corked (false when closed).
    bool isCorked() const;

private:
    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, std::size_t bytes, void* self);
    static void onSounding(pa_stream* stream, int success, void* self);
    static void onUncorked(pa_stream* stream, int success, void* self);
    static void onRemixTiming(pa_stream* stream, int success, void* self);
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    // Mainloop lock held for these. The first write goes `offset` bytes from the write index.
    void writeLocked(std::size_t bytes, std::int64_t offset = 0);
    void requestRemixLocked();
    void widenLocked();
    // The short buffer a waking or narrowed stream asks for: three periods and any extra buffer.
    pa_buffer_attr soundingAttrLocked() const;
    void remixLocked();
    void closeStreamLocked(); // the stream only; the connection stays for the next open
    void closeLocked();       // everything, the mainloop thread included
    void noticeLoss(); // mainloop thread
    void handleLoss(std::uint64_t generation);

    const std::string streamName_ = "tocka";
    mutable std::mutex lock_; // open/close/isOpen callers; never taken by the mainloop thread
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    Render render_;
    std::atomic<bool> active_{false};
    std::atomic<bool> lost_{false};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> granted_{0};
    int loggedPeriod_ = 0;
    // Mainloop lock held for these:
    bool restarting_ = false;      // the next write is the first after uncorking
    std::uint32_t periodBytes_ = 0; // the period asked for at open
    std::uint32_t extraBytes_ = 0;  // buffer beyond three periods while sounding (also under lock_)
    bool waking_ = false;          // made active, the server has not confirmed the uncork yet
    int wakesInFlight_ = 0;        // small-buffer requests not answered yet
    StepBack stepBack_;            // the last remix's
    bool remixing_ = false;        // a timing update for a remix is on its way
    bool remixAgain_ = false;      // a remix was asked for meanwhile
    RemixFrom remixFrom_ = RemixFrom::aheadOfWhatPlays;
    bool writeHeld_ = false;       // the server asked for more while a remix was on its way
    bool rewinds_ = false;         // the server takes back what its sinks mixed ahead
    bool wide_ = false;            // the playing stream holds the long buffer
    bool wideAllowed_ = true;      // setLongBufferAllowed
};

} // namespace tocka
