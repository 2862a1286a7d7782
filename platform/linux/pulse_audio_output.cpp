#include "platform/linux/pulse_audio_output.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>

#include <pulse/pulseaudio.h>

#include "core/foundation/log.h"

namespace tocka {

namespace {

constexpr std::size_t kFrameBytes = sizeof(float) * AudioOutput::kChannels;
// How long opening waits for the server to accept the connection or the stream.
constexpr auto kConnectDeadline = std::chrono::seconds(5);
// The first block after a rest starts with this much silence. Uncorking makes the sink take back
// what it had mixed ahead, as far as its latency allows (half a millisecond on the null sink with
// the small buffer), and mix that stretch again with the block; whatever of it the sink had
// already passed on, to its monitor on the null sink, stays as it was, so that much of the
// block's start may be missing there.
constexpr int kLeadInFrames = 64;
// While corked the stream asks for eight periods of buffer: PA_STREAM_ADJUST_LATENCY gives the
// sink half of what that leaves after two minimum requests, three periods (8 ms at 128 frames).
// The server runs a sink at the smallest latency any stream asks for, corked ones included, so
// with the small buffer kept the sink would wake at its floor (half a millisecond on the null
// sink). A longer rest costs the click after it: a sleeping sink takes a lower latency only when
// it next wakes unless it rewinds then (PulseAudio's ALSA sinks do, its null sink does not), so
// the sound can wait up to one sleep.
constexpr std::uint32_t kRestingPeriods = 8;
// While sounding the stream asks for three periods of buffer. PA_STREAM_ADJUST_LATENCY gives the
// sink half of what is left after two minimum requests: with two periods that is nothing, and the
// sink runs at its floor (half a millisecond on the null sink, two thousand wakes a second, more
// of the server's time than everything this process does while clicks follow each other). With
// the third the sink gets half a period (1.3 ms at 128 frames) and wakes less than half as often;
// a sound mixed while the stream plays waits for one period more (2.7 ms). The first sound after
// a rest is written at the read position, so the longer buffer does not delay it. This is the
// buffer a waking stream starts with; once it plays it takes the long one below.
constexpr std::uint32_t kSoundingPeriods = 3;
// Once the first block after a rest is in and the stream plays, it asks for a longer buffer: the
// sink gets 10 ms of latency and wakes a hundred times a second instead of seven hundred, and the
// stream is asked for 20 ms at a time, fifty times a second. (With PA_STREAM_ADJUST_LATENCY the
// sink gets half of what the buffer leaves after two requests.) Sounds mixed from then on are
// placed by a remix where the sink takes its next frames, not behind the whole buffer: heard
// after the sink's latency, nothing taken back. Where the sink takes more meanwhile, the server
// has it take that back (PulseAudio's ALSA and null sinks can). PipeWire's pulse server does not
// take back what its sinks mixed, so there the stream keeps the short buffer.
constexpr std::uint32_t kWideSinkFrames = 480;
constexpr std::uint32_t kWideRequestFrames = 960;
// A remix ahead of what plays starts this far ahead of what the sink plays when the server's
// answer arrives: time for the write to reach the server and the sink to take back what it mixed
// after that point. Arriving later, the sink takes back what it still can; what it has played
// stays.
constexpr pa_usec_t kRemixLeadUsec = 20'000;

// The stream waits for a period of sound before it plays, after an underrun too. Without that
// (prebuf 0) the server's read position runs on while the buffer is dry, and what is written
// next lands behind it and is dropped: a click mixed a moment late on a busy machine was cut or
// never heard.
pa_buffer_attr bufferAttr(std::uint32_t tlength, std::uint32_t minreq) {
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = tlength;
    attr.prebuf = minreq;
    attr.minreq = minreq;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    return attr;
}

QString contextError(pa_context* context) {
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

// Waits, mainloop lock held, until `settled` says the state is final; false on the deadline. It
// looks often: the first sound after the idle close waits on this.
template <typename Settled>
bool waitLocked(pa_threaded_mainloop* loop, Settled settled) {
    const auto until = std::chrono::steady_clock::now() + kConnectDeadline;
    while (!settled()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        pa_threaded_mainloop_unlock(loop);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

// Connects `context` to the default server without starting one; mainloop lock held.
bool connectLocked(pa_threaded_mainloop* loop, pa_context* context, QString* error) {
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *error = contextError(context);
        return false;
    }
    const bool settled = waitLocked(loop, [&] {
        const pa_context_state_t s = pa_context_get_state(context);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    });
    if (!settled) {
        *error = QStringLiteral("the sound server did not answer");
        return false;
    }
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        *error = contextError(context);
        return false;
    }
    return true;
}

} // namespace

PulseAudioOutput::PulseAudioOutput(QObject* parent) : AudioOutput(parent) {
    liveOnMainThread();
}

PulseAudioOutput::PulseAudioOutput(std::string streamName, QObject* parent)
    : AudioOutput(parent), streamName_(std::move(streamName)) {
    liveOnMainThread();
}

PulseAudioOutput::~PulseAudioOutput() {
    std::lock_guard guard(lock_);
    closeLocked();
}

Availability PulseAudioOutput::available() const {
    {
        std::lock_guard guard(lock_);
        if (stream_ && !lost_.load()) return Availability::yes();
    }
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop || pa_threaded_mainloop_start(loop) < 0) {
        if (loop) pa_threaded_mainloop_free(loop);
        return Availability::no(QStringLiteral("No sound server is available."));
    }
    pa_threaded_mainloop_lock(loop);
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "tocka");
    QString error = QStringLiteral("cannot create the sound server connection");
    const bool ok = context && connectLocked(loop, context, &error);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    if (!ok) return Availability::no(QStringLiteral("No sound server is available: %1").arg(error));
    return Availability::yes();
}

AudioOpenResult PulseAudioOutput::open(int bufferFrames, Render render) {
    std::lock_guard guard(lock_);
    closeStreamLocked();
    // The connection kept from the last stream is used again while it is good: the first sound
    // after the idle close then waits for one stream, not for a connection too.
    bool connected = false;
    if (loop_ && context_ && !lost_.load()) {
        pa_threaded_mainloop_lock(loop_);
        connected = pa_context_get_state(context_) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(loop_);
    }
    if (!connected) {
        closeLocked();
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return AudioOpenResult::failed(QStringLiteral("cannot create the sound server connection"));
        pa_threaded_mainloop_set_name(loop_, "tocka.pulseout");
        if (pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
            return AudioOpenResult::failed(QStringLiteral("cannot start the sound server connection"));
        }
    }

    pa_threaded_mainloop_lock(loop_);
    // No stream exists yet, so no callback reads these meanwhile.
    render_ = std::move(render);
    waking_ = false;
    wakesInFlight_ = 0;
    restarting_ = false;
    stepBack_ = nullptr;
    remixing_ = false;
    remixAgain_ = false;
    writeHeld_ = false;
    wide_ = false;
    lost_.store(false);
    active_.store(true);
    generation_.fetch_add(1);

    QString error = QStringLiteral("cannot create the sound server connection");
    bool ok = true;
    if (!connected) {
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "tocka");
        ok = context_ && connectLocked(loop_, context_, &error);
        if (ok) {
            pa_context_set_state_callback(context_, &PulseAudioOutput::onContextState, this);
            rewinds_ = false; // until the server says who it is
            if (pa_operation* op = pa_context_get_server_info(context_, &PulseAudioOutput::onServerInfo, this))
                pa_operation_unref(op);
        }
    }
    if (ok) {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(kSampleRate),
                                  static_cast<std::uint8_t>(kChannels)};
        stream_ = pa_stream_new(context_, streamName_.c_str(), &spec, nullptr);
        if (!stream_) {
            error = contextError(context_);
            ok = false;
        }
    }
    if (ok) {
        const auto period = static_cast<std::uint32_t>(std::clamp(bufferFrames, 16, kSampleRate / 2) * kFrameBytes);
        periodBytes_ = period;
        const pa_buffer_attr attr = soundingAttrLocked();
        pa_stream_set_state_callback(stream_, &PulseAudioOutput::onStreamState, this);
        pa_stream_set_write_callback(stream_, &PulseAudioOutput::onWrite, this);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
            error = contextError(context_);
            ok = false;
        }
    }
    if (ok) {
        const bool settled = waitLocked(loop_, [&] {
            const pa_stream_state_t s = pa_stream_get_state(stream_);
            return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
        });
        if (!settled) {
            error = QStringLiteral("the sound server did not accept the stream");
            ok = false;
        } else if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
            error = contextError(context_);
            ok = false;
        }
    }
    int granted = 0;
    if (ok) {
        if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream_))
            granted = static_cast<int>(attr->minreq / kFrameBytes);
    }
    pa_threaded_mainloop_unlock(loop_);

    if (!ok) {
        closeLocked();
        return AudioOpenResult::failed(error);
    }
    granted_.store(granted);
    if (granted != loggedPeriod_) {
        loggedPeriod_ = granted;
        logLine("sound output period " + std::to_string(granted) + " frames (asked for " +
                std::to_string(bufferFrames) + ")");
    }
    return AudioOpenResult::opened();
}

void PulseAudioOutput::close() {
    std::lock_guard guard(lock_);
    closeStreamLocked();
}

void PulseAudioOutput::closeStreamLocked() {
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    if (stream_) {
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    render_ = nullptr;
    stepBack_ = nullptr;
    remixing_ = false;
    remixAgain_ = false;
    writeHeld_ = false;
    wide_ = false;
    active_.store(false);
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioOutput::closeLocked() {
    closeStreamLocked();
    if (loop_) {
        pa_threaded_mainloop_lock(loop_);
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_); // joins the mainloop thread: no callback runs after this
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
    render_ = nullptr;
    active_.store(false);
}

bool PulseAudioOutput::isOpen() const {
    std::lock_guard guard(lock_);
    return stream_ != nullptr && !lost_.load();
}

bool PulseAudioOutput::isCorked() const {
    std::lock_guard guard(lock_);
    if (!stream_) return false;
    pa_threaded_mainloop_lock(loop_);
    // A stream waking counts as uncorked: it is uncorked once the first block is in.
    const bool corked = pa_stream_is_corked(stream_) == 1 && !waking_;
    pa_threaded_mainloop_unlock(loop_);
    return corked;
}

void PulseAudioOutput::setActive(bool active) {
    std::lock_guard guard(lock_);
    if (!stream_ || lost_.load() || active_.load() == active) return;
    pa_threaded_mainloop_lock(loop_);
    active_.store(active);
    if (active) {
        // Waking: the small buffer first; once the server has it, the first block is written
        // while the stream is still corked, then it is uncorked. Nothing is written before the
        // server answers: what it queued while stalled would play late, all at once.
        restarting_ = true;
        waking_ = true;
        const pa_buffer_attr sounding = soundingAttrLocked();
        if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &sounding, &PulseAudioOutput::onSounding, this)) {
            ++wakesInFlight_;
            pa_operation_unref(op);
        }
    } else {
        waking_ = false;
        wide_ = false;
        extraBytes_ = 0; // a rest ends it: the next sound is prompt
        if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr)) pa_operation_unref(op);
        if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(op);
        // A corked stream still holds the sink at the latency it asks for: ask for a longer one.
        const pa_buffer_attr resting = bufferAttr(kRestingPeriods * periodBytes_, periodBytes_);
        if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &resting, nullptr, nullptr)) pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioOutput::setExtraBuffer(int frames) {
    std::lock_guard guard(lock_);
    const auto bytes = static_cast<std::uint32_t>(std::clamp(frames, 0, 2 * kSampleRate) * kFrameBytes);
    if (!loop_) {
        extraBytes_ = bytes;
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    const bool changed = bytes != extraBytes_;
    extraBytes_ = bytes;
    // A corked stream keeps its resting buffer until it wakes. The server takes the new length
    // after any wake in flight; what is written already keeps its place.
    if (changed && stream_ && !lost_.load() && active_.load()) {
        const pa_buffer_attr sounding = soundingAttrLocked();
        if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &sounding, nullptr, nullptr)) pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioOutput::setLongBufferAllowed(bool allowed) {
    std::lock_guard guard(lock_);
    if (!loop_) {
        wideAllowed_ = allowed;
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    wideAllowed_ = allowed;
    // A playing stream with the long buffer goes back to the short one at once; the server takes
    // the new length after what is written already.
    if (!allowed && wide_ && stream_ && !lost_.load()) {
        wide_ = false;
        const pa_buffer_attr sounding = soundingAttrLocked();
        if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &sounding, nullptr, nullptr)) pa_operation_unref(op);
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioOutput::remix(StepBack stepBack, RemixFrom from) {
    std::lock_guard guard(lock_);
    if (!stream_ || lost_.load()) return;
    pa_threaded_mainloop_lock(loop_);
    // With the short buffer what is mixed next is heard soon anyway.
    if (!wide_ && extraBytes_ == 0) {
        pa_threaded_mainloop_unlock(loop_);
        return;
    }
    stepBack_ = std::move(stepBack);
    remixFrom_ = from;
    if (remixing_)
        remixAgain_ = true;
    else
        requestRemixLocked();
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioOutput::requestRemixLocked() {
    if (pa_operation* op = pa_stream_update_timing_info(stream_, &PulseAudioOutput::onRemixTiming, this)) {
        remixing_ = true;
        pa_operation_unref(op);
    }
}

void PulseAudioOutput::onRemixTiming(pa_stream* stream, int success, void* self) {
    auto* output = static_cast<PulseAudioOutput*>(self);
    if (stream != output->stream_) return;
    output->remixing_ = false;
    if (success) output->remixLocked();
    if (output->remixAgain_) {
        output->remixAgain_ = false;
        output->requestRemixLocked();
    }
    // What the server asked for while the remix was on its way, now after it.
    if (!output->remixing_ && output->writeHeld_) {
        output->writeHeld_ = false;
        const std::size_t writable = pa_stream_writable_size(stream);
        if (output->active_.load() && !output->waking_ && writable != static_cast<std::size_t>(-1) && writable > 0)
            output->writeLocked(writable);
    }
}

void PulseAudioOutput::onServerInfo(pa_context* context, const pa_server_info* info, void* self) {
    auto* output = static_cast<PulseAudioOutput*>(self);
    if (context != output->context_ || !info) return;
    const std::string name = info->server_name ? info->server_name : "";
    output->rewinds_ = name.find("PipeWire") == std::string::npos;
}

pa_buffer_attr PulseAudioOutput::soundingAttrLocked() const {
    return bufferAttr(kSoundingPeriods * periodBytes_ + extraBytes_, periodBytes_);
}

void PulseAudioOutput::widenLocked() {
    // An ambience asked for its own longer buffer; a server that does not take back what its
    // sink mixed would make a placed sound wait for the whole buffer.
    if (wide_ || !wideAllowed_ || !rewinds_ || extraBytes_ > 0) return;
    const auto request = static_cast<std::uint32_t>(kWideRequestFrames * kFrameBytes);
    const auto sink = static_cast<std::uint32_t>(kWideSinkFrames * kFrameBytes);
    const pa_buffer_attr wide = bufferAttr(2 * request + 2 * sink, request);
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &wide, nullptr, nullptr)) {
        wide_ = true;
        pa_operation_unref(op);
    }
}

void PulseAudioOutput::remixLocked() {
    // Corked or waking, the buffer holds nothing to take back.
    if (!stepBack_ || !render_ || !active_.load() || waking_) return;
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    if (!info || info->write_index_corrupt || info->read_index_corrupt) return;
    const auto bytesOf = [](pa_usec_t usec) {
        return static_cast<std::int64_t>(usec * kSampleRate / 1'000'000) * static_cast<std::int64_t>(kFrameBytes);
    };
    // The sink has taken everything up to the read index and holds its own latency of it ahead
    // of what plays; since the answer was made, that much more has played.
    const std::int64_t playing = info->read_index - bytesOf(info->sink_usec) + bytesOf(pa_timeval_age(&info->timestamp));
    // From where the sink takes its next frames, or a little ahead of what it plays.
    const std::int64_t from = remixFrom_ == RemixFrom::nextTaken ? info->read_index : playing + bytesOf(kRemixLeadUsec);
    const std::int64_t backFrames = (info->write_index - from) / static_cast<std::int64_t>(kFrameBytes);
    if (backFrames <= 0) return;
    const int frames = stepBack_(static_cast<int>(std::min<std::int64_t>(backFrames, kSampleRate * 60)));
    if (frames <= 0) return;
    const auto bytes = static_cast<std::size_t>(frames) * kFrameBytes;
    writeLocked(bytes, -static_cast<std::int64_t>(bytes));
}

void PulseAudioOutput::onWrite(pa_stream*, std::size_t bytes, void* self) {
    auto* output = static_cast<PulseAudioOutput*>(self);
    // Corked: nothing is written, so nothing wakes anyone until the next sound. Waking: the
    // server's answers write what the stream takes then.
    if (!output->active_.load() || output->waking_) return;
    // A remix on its way places what is mixed from then on: the request waits for it (the
    // buffer holds plenty meanwhile).
    if (output->remixing_) {
        output->writeHeld_ = true;
        return;
    }
    output->writeLocked(bytes);
    output->widenLocked();
}

void PulseAudioOutput::onSounding(pa_stream* stream, int, void* self) {
    auto* output = static_cast<PulseAudioOutput*>(self);
    if (stream != output->stream_) return;
    // Only the answer to the latest wake goes on; one that a cork has overtaken does nothing.
    if (--output->wakesInFlight_ > 0 || !output->waking_ || !output->active_.load()) return;
    // The first block goes in while the stream is still corked, at the server's read position:
    // uncorked, the stream starts with it rather than with a gap the sink fills by itself and
    // later takes back (which can cut the first frames). Its size is what the small buffer holds
    // whatever the server has asked for so far.
    const std::size_t writable = pa_stream_writable_size(stream);
    const std::size_t first = std::max<std::size_t>(writable == static_cast<std::size_t>(-1) ? 0 : writable,
                                                    kSoundingPeriods * static_cast<std::size_t>(output->periodBytes_));
    output->writeLocked(first + static_cast<std::size_t>(kLeadInFrames) * kFrameBytes);
    if (pa_operation* op = pa_stream_cork(stream, 0, &PulseAudioOutput::onUncorked, output)) pa_operation_unref(op);
}

void PulseAudioOutput::onUncorked(pa_stream* stream, int, void* self) {
    auto* output = static_cast<PulseAudioOutput*>(self);
    // A later cork (or a newer wake) has made this answer moot.
    if (!output->waking_ || !output->active_.load() || stream != output->stream_) return;
    output->waking_ = false;
    // What the server asked for meanwhile, rather than waiting for its next request.
    const std::size_t writable = pa_stream_writable_size(stream);
    if (writable != static_cast<std::size_t>(-1) && writable > 0) output->writeLocked(writable);
    output->widenLocked();
}

void PulseAudioOutput::writeLocked(std::size_t bytes, std::int64_t offset) {
    while (bytes >= kFrameBytes) {
        void* data = nullptr;
        std::size_t size = bytes;
        if (pa_stream_begin_write(stream_, &data, &size) < 0 || !data || size < kFrameBytes) return;
        const int frames = static_cast<int>(std::min(size, bytes) / kFrameBytes);
        auto* out = static_cast<float*>(data);
        const int leadIn = restarting_ ? std::min(frames, kLeadInFrames) : 0;
        std::fill(out, out + static_cast<std::size_t>(leadIn) * kChannels, 0.0f);
        if (render_)
            render_(out + static_cast<std::size_t>(leadIn) * kChannels, frames - leadIn);
        else
            std::fill(out, out + static_cast<std::size_t>(frames) * kChannels, 0.0f);
        const std::size_t written = static_cast<std::size_t>(frames) * kFrameBytes;
        // After a rest the server's read position ran on past what was written (the stream does
        // not wait for data): the first block goes where it reads next, so none of it is skipped.
        const pa_seek_mode_t seek = restarting_ ? PA_SEEK_RELATIVE_ON_READ : PA_SEEK_RELATIVE;
        restarting_ = false;
        if (pa_stream_write(stream_, data, written, nullptr, offset, seek) < 0) return;
        offset = 0;
        bytes -= written;
    }
}

void PulseAudioOutput::onContextState(pa_context* context, void* self) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) static_cast<PulseAudioOutput*>(self)->noticeLoss();
}

void PulseAudioOutput::onStreamState(pa_stream* stream, void* self) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) static_cast<PulseAudioOutput*>(self)->noticeLoss();
}

void PulseAudioOutput::noticeLoss() {
    // Runs on the mainloop thread; only hands over to the main thread.
    if (lost_.exchange(true)) return;
    active_.store(false);
    const std::uint64_t generation = generation_.load();
    QMetaObject::invokeMethod(this, [this, generation] { handleLoss(generation); }, Qt::QueuedConnection);
}

void PulseAudioOutput::handleLoss(std::uint64_t generation) {
    {
        std::lock_guard guard(lock_);
        if (generation != generation_.load() || !stream_) return; // already reopened or closed
        closeLocked();
    }
    emit deviceLost();
}

} // namespace tocka
