/*
 * Records float samples from the sound server and hands them to a callback in time-stamped blocks.
 * Starting connects a context, then a record stream, and waits for both to become ready; a failure
 * comes back as text, and the half-built stream is cleaned up by its destructor. Two locks are in
 * play: libpulse's loop lock guards the context and stream objects, while lock_ guards the two
 * states that callbacks publish to the waiting starter. Blocks are delivered on the libpulse
 * thread, not on the thread that called start.
 */
#include "platform/linux/pulse_audio_capture.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <pulse/pulseaudio.h>

#include "core/foundation/clock.h"
#include "core/foundation/log.h"
#include "platform/linux/pulse_microphone_monitor.h"

namespace tocka {

namespace {

const QString kNoMicrophone = QStringLiteral("No microphone");

// One recording with its own loop, context and stream. begin is meant to run once; stop may be
// repeated, since it returns at once when loop_ is null.
class PulseCaptureStream final : public AudioCaptureStream {
public:
    PulseCaptureStream(AudioCaptureSource source, AudioCapture::BlockHandler onBlock)
        : source_(source), onBlock_(std::move(onBlock)) {}
    ~PulseCaptureStream() override { stop(); }

    // Connects and starts recording; the error in plain words otherwise.
    QString begin() {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) return QStringLiteral("The sound server could not be reached.");
        pa_threaded_mainloop_set_name(loop_, "tocka.audiocap");
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "tocka");
        pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "com.tocka.app");
        context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "tocka", props);
        pa_proplist_free(props);
        if (!context_) return QStringLiteral("The sound server could not be reached.");
        pa_context_set_state_callback(context_, &PulseCaptureStream::onContextState, this);
        // Connecting before the loop thread starts needs no loop lock, as nothing else touches the
        // context yet. From the start on, calls on it must hold that lock.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop_) < 0)
            return serverError();
        // Waits for an end state, good or bad, so that a refused connection is reported right away
        // and not after the full deadline. The second test tells the two apart.
        if (!waitFor([&] { return contextState_ == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(contextState_); }) ||
            contextState_ != PA_CONTEXT_READY)
            return serverError();

        pa_threaded_mainloop_lock(loop_);
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, std::uint32_t(AudioCapture::kSampleRate),
                                  std::uint8_t(AudioCapture::kChannels)};
        stream_ = pa_stream_new(context_, source_ == AudioCaptureSource::microphone ? "tocka microphone" : "tocka system audio",
                                &spec, nullptr);
        bool ok = stream_ != nullptr;
        if (ok) {
            pa_stream_set_state_callback(stream_, &PulseCaptureStream::onStreamState, this);
            pa_stream_set_read_callback(stream_, &PulseCaptureStream::onRead, this);
            // The fields left at 0 concern playback and do not matter for a record stream; a
            // maxlength of -1 lets the server choose.
            pa_buffer_attr attr{};
            attr.maxlength = std::uint32_t(-1);
            // Turns the block length into bytes. As an example, 20 ms at 48,000 Hz with two float
            // channels would be 960 frames of 8 bytes, so 7680.
            attr.fragsize = std::uint32_t(pa_usec_to_bytes(std::uint64_t(PulseAudioCapture::kFragmentMs) * 1000, &spec));
            const char* device = source_ == AudioCaptureSource::microphone ? nullptr : "@DEFAULT_MONITOR@";
            // ADJUST_LATENCY asks the server to fit the source's latency to fragsize. The two
            // timing flags keep latency figures at hand, so onRead can ask for them without
            // waiting for a reply.
            ok = pa_stream_connect_record(stream_, device, &attr,
                                          pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                            PA_STREAM_INTERPOLATE_TIMING)) == 0;
        }
        pa_threaded_mainloop_unlock(loop_);
        if (!ok) return serverError();
        if (!waitFor([&] { return streamState_ == PA_STREAM_READY || !PA_STREAM_IS_GOOD(streamState_); }) ||
            streamState_ != PA_STREAM_READY)
            return serverError();
        return {};
    }

    // Once this returns, onBlock_ is no longer called. It must not be called from within the block
    // handler: that runs on the loop thread, and stopping the loop waits for that very thread.
    void stop() override {
        if (!loop_) return;
        stopping_.store(true);
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            // Callbacks go first, because disconnecting changes the state and would call back into
            // this object.
            pa_stream_set_read_callback(stream_, nullptr, nullptr);
            pa_stream_set_state_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
            stream_ = nullptr;
        }
        if (context_) {
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        // The loop lock has to be released before the stop, as the loop thread needs it to finish.
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }

private:
    template <typename Pred>
    bool waitFor(Pred done) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(PulseAudioCapture::kConnectDeadlineMs), done);
    }

    QString serverError() {
        int code = PA_ERR_CONNECTIONREFUSED;
        if (loop_ && context_) {
            pa_threaded_mainloop_lock(loop_);
            code = pa_context_errno(context_);
            pa_threaded_mainloop_unlock(loop_);
        }
        return QStringLiteral("The sound server could not be recorded from: %1").arg(QString::fromUtf8(pa_strerror(code)));
    }

    static void onContextState(pa_context* c, void* userdata) {
        auto* self = static_cast<PulseCaptureStream*>(userdata);
        const pa_context_state_t state = pa_context_get_state(c);
        {
            std::lock_guard guard(self->lock_);
            self->contextState_ = state;
        }
        self->changed_.notify_all();
        if (!PA_CONTEXT_IS_GOOD(state)) self->lost(pa_context_errno(c));
    }

    static void onStreamState(pa_stream* s, void* userdata) {
        auto* self = static_cast<PulseCaptureStream*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(s);
        {
            std::lock_guard guard(self->lock_);
            self->streamState_ = state;
        }
        // Set before the starter is woken, so a loss right after a successful start is already
        // logged. Failures before this point are left to begin, which returns them as text.
        if (state == PA_STREAM_READY) self->recording_.store(true);
        self->changed_.notify_all();
        if (!PA_STREAM_IS_GOOD(state)) self->lost(pa_context_errno(pa_stream_get_context(s)));
    }

    // The server went away while recording: say so once; the recording goes on without sound.
    void lost(int code) {
        // The order matters: the exchange comes last, so the flag is used up by a real loss and
        // not by a failed start or a stop. A dead server usually ends both stream and context, and
        // the second report finds the flag set.
        if (stopping_.load() || !recording_.load() || reportedLoss_.exchange(true)) return;
        logLine(std::string("audio capture lost the sound server: ") + pa_strerror(code));
    }

    static void onRead(pa_stream* s, std::size_t, void* userdata) {
        auto* self = static_cast<PulseCaptureStream*>(userdata);
        for (;;) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            // Zero bytes means the buffer is empty and there is nothing to drop. A hole has a null
            // `data` but a size above 0, so it passes on to the drop.
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
            if (data) {
                pa_usec_t latency = 0;
                int negative = 0;
                double delay = 0;
                // The latency can be negative, as for a monitor whose sound has not been played
                // yet, and the sign arrives separately. Until the first timing figures are in, the
                // call fails and the delay stays 0.
                if (pa_stream_get_latency(s, &latency, &negative) == 0)
                    delay = (negative ? -1.0 : 1.0) * double(latency) / 1e6;
                const int frames = int(bytes / (sizeof(float) * AudioCapture::kChannels));
                if (frames > 0 && self->onBlock_)
                    self->onBlock_(AudioBlockView{static_cast<const float*>(data), frames, Clock::system().uptime() - delay});
            }
            pa_stream_drop(s); // a hole (no data) is dropped too; the recording fills it with silence
        }
    }

    AudioCaptureSource source_;
    AudioCapture::BlockHandler onBlock_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // Guards contextState_ and streamState_. The callbacks take it while holding the loop lock, so
    // code holding it must not ask for the loop lock.
    std::mutex lock_;
    std::condition_variable changed_;
    pa_context_state_t contextState_ = PA_CONTEXT_UNCONNECTED;
    pa_stream_state_t streamState_ = PA_STREAM_UNCONNECTED;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> recording_{false}; // the stream was ready once
    std::atomic<bool> reportedLoss_{false};
};

} // namespace

Availability PulseAudioCapture::microphone() {
    const PulseMicrophoneMonitor::Reading reading = PulseMicrophoneMonitor().read();
    // A server that does not answer is treated like one without a microphone, and both give the
    // same text.
    if (!reading.answered || !reading.haveMicrophone) return Availability::no(kNoMicrophone);
    return Availability::yes();
}

// Blocks the caller while connecting: context and stream each have their own wait of up to 3
// seconds. The microphone is checked beforehand to give a clear reason; system audio goes straight
// to the connection.
AudioCapture::StartResult PulseAudioCapture::start(AudioCaptureSource source, BlockHandler onBlock) {
    if (source == AudioCaptureSource::microphone && !microphone()) return {nullptr, kNoMicrophone};
    auto stream = std::make_unique<PulseCaptureStream>(source, std::move(onBlock));
    const QString error = stream->begin();
    if (!error.isEmpty()) return {nullptr, error};
    return {std::move(stream), {}};
}

} // namespace tocka
