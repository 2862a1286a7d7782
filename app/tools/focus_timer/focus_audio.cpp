/*
 * Mixes the ambient kinds and a chime into one stereo stream and opens or closes the output as
 * needed. Public calls post work to a queue thread, where the output is opened, remixed and
 * closed; the output's callback renders from RenderState, which gets new targets and chime
 * requests through atomics. Rendering keeps raw samples and periodic marks of its state, so
 * stepBack() can rewind frames already rendered and have them mixed again with new levels. The
 * stream closes after a delay once no kind has a target, and not before a chime has rung out.
 */
#include "app/tools/focus_timer/focus_audio.h"

#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include "core/foundation/log.h"
#include "platform/linux/default_audio_output.h"
#include "platform/linux/pulse_audio_output.h"

namespace tocka {

namespace {

// A seed from the kernel's random source, uniform over 1 ... 2^64 - 1.
std::uint64_t focusAudioSeed() {
    // Zero is drawn again, which keeps the other values equally likely.
    for (;;) {
        std::uint64_t seed = 0;
        std::size_t got = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(&seed);
        while (got < sizeof seed) {
            // getrandom may give fewer bytes than asked for, so the rest is requested in turn. An
            // interrupted call is repeated; on other errors the seed is built from two
            // random_device values instead.
            const ssize_t n = getrandom(bytes + got, sizeof seed - got, 0);
            if (n > 0) {
                got += std::size_t(n);
            } else if (n < 0 && errno != EINTR) {
                std::random_device device;
                seed = (std::uint64_t(device()) << 32) ^ device();
                got = sizeof seed;
            }
        }
        if (seed != 0) return seed;
    }
}

// A gain and a target both below kFocusSilentGain count as silence. kFocusGlide is the share of
// the remaining gap closed per sample: after 2000 samples, about 42 ms at 48000 Hz, some 37% of a
// level change is left, so changes do not click.
constexpr float kFocusSilentGain = 0.0001f;
constexpr float kFocusGlide = 0.0005f;

} // namespace

FocusAudio& FocusAudio::shared() {
    // Never deleted, so its destructor does not run at process exit.
    static FocusAudio* audio = new FocusAudio(std::make_unique<DefaultAudioOutput>(
        std::make_unique<PulseAudioOutput>(std::string("tocka focus"))));
    return *audio;
}

FocusAudio::FocusAudio(std::unique_ptr<AudioOutput> output, const Clock& clock)
    : output_(std::move(output)), clock_(clock), render_(std::make_unique<RenderState>()) {
    render_->synths.reserve(kKindCount);
    // Each synth gets its own seed, so the kinds do not share one noise sequence.
    for (AmbientKind kind : kAmbientKindAllCases) render_->synths.emplace_back(kind, focusAudioSeed(), 48000.0);
    render_->keepHistory();

    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("com.tocka.focus-audio"));
    // Made without a parent, since Qt does not move an object with a parent to another thread. It
    // is deleted through deleteLater when the thread finishes.
    queue_ = new QObject;
    queue_->moveToThread(thread_);
    connect(thread_, &QThread::finished, queue_, &QObject::deleteLater);
    thread_->start();

    // A lost device counts as a configuration change: the stream is reopened when still wanted.
    QPointer<FocusAudio> self(this);
    connect(output_.get(), &AudioOutput::deviceLost, this, [self] {
        if (!self) return;
        // The signal is handled on this object's thread and passed on, so that reopening happens
        // on the queue thread like the other opens and closes.
        QMetaObject::invokeMethod(self->queue_, [self] { if (self) self->restartIfNeeded(); }, Qt::QueuedConnection);
    });
}

FocusAudio::~FocusAudio() {
    // Blocks until the timer is gone and the stream is closed, both on the queue thread: a timer
    // must be stopped on its own thread, and the callback holds a bare pointer to render_. Only
    // then may the thread quit. Destroying the object from the queue thread would deadlock.
    QMetaObject::invokeMethod(
        queue_,
        [this] {
            delete stopWork_;
            stopWork_ = nullptr;
            output_->close();
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

void FocusAudio::setLevels(const std::map<AmbientKind, double>& levels) {
    // The levels are copied into the job, and jobs run in the order posted, so the last call wins.
    QMetaObject::invokeMethod(queue_, [this, levels] { applyTargets(levels); }, Qt::QueuedConnection);
}

void FocusAudio::playChime(double volume) {
    // Written as a negated test so that NaN is dropped along with volumes too low to hear.
    if (!(volume > 0.001)) return;
    QMetaObject::invokeMethod(queue_, [this, volume] { chime(volume); }, Qt::QueuedConnection);
}

void FocusAudio::waitForQueue() {
    // The empty job runs after those posted before it, so its end means they are done. Calling
    // this on the queue thread would deadlock.
    QMetaObject::invokeMethod(queue_, [] {}, Qt::BlockingQueuedConnection);
}

bool FocusAudio::engineRunning() const { return output_->isOpen(); }

bool FocusAudio::stopPending() const {
    bool pending = false;
    // The timer belongs to the queue thread, so it is read there while the caller waits; the
    // reference to the local stays valid for that time.
    QMetaObject::invokeMethod(
        queue_, [this, &pending] { pending = stopWork_ && stopWork_->isActive(); }, Qt::BlockingQueuedConnection);
    return pending;
}

bool FocusAudio::anyTarget() const {
    for (const auto& target : render_->targets)
        if (target.load(std::memory_order_relaxed) > 0) return true;
    return false;
}

void FocusAudio::applyTargets(const std::map<AmbientKind, double>& levels) {
    bool audible = false;
    bool changed = false;
    for (int i = 0; i < kKindCount; ++i) {
        float target = 0;
        const auto it = levels.find(kAmbientKindAllCases[std::size_t(i)]);
        if (it != levels.end() && it->second >= 0) { // a NaN fails the test
            const float l = static_cast<float>(std::min(it->second, 1.0));
            // Squaring makes low settings finer, and 0.9 leaves some headroom: level 0.5 gives
            // 0.225 and level 1 gives 0.9. Kinds missing from the map, negative levels and NaN get
            // 0.
            target = l * l * 0.9f;
            audible = audible || l > 0.001f;
        }
        changed = changed || render_->targets[std::size_t(i)].load(std::memory_order_relaxed) != target;
        render_->targets[std::size_t(i)].store(target, std::memory_order_relaxed);
    }
    // A stream already sounding has the new levels mixed into what it holds; a new one starts
    // with them.
    if (changed && output_->isOpen()) remix();
    if (audible) {
        // Cancels a pending stop, which would otherwise remain scheduled after sound is wanted
        // again.
        if (stopWork_) stopWork_->stop();
        configure();
        startEngine();
    } else {
        scheduleStop();
    }
}

void FocusAudio::remix() {
    // stepBack() rewinds the state and returns the number of frames it went back, or 0 where it
    // could not.
    RenderState* state = render_.get();
    output_->remix([state](int frames) { return stepBack(*state, frames); }, AudioOutput::RemixFrom::aheadOfWhatPlays);
}

void FocusAudio::configure() {
    // The chime is rendered once and kept. applyTargets() and chime() call this before
    // startEngine(), so the samples are in place before the stream they open reads them.
    if (configured_) return;
    configured_ = true;
    render_->chimeSamples = ChimeSynth::render(48000.0, kChimeSeconds, kChimePeak);
}

void FocusAudio::startEngine() {
    if (output_->isOpen()) return;
    RenderState* state = render_.get();
    state->restartHistory(); // the render callback is not running while the stream is closed
    output_->setExtraBuffer(kExtraBufferFrames);
    const AudioOpenResult opened =
        output_->open(kBufferFrames, [state](float* out, int frames) { renderInto(*state, out, frames); });
    // A failed open is only logged; the targets stay set, and the next audible level or chime
    // tries again.
    if (!opened.ok) logLine("focus audio failed to start: " + opened.error.toStdString());
}

void FocusAudio::scheduleStop() {
    if (!stopWork_) {
        stopWork_ = new QTimer(queue_);
        stopWork_->setSingleShot(true);
        connect(stopWork_, &QTimer::timeout, queue_, [this] { stopIfSilent(); });
    }
    // Restarting the timer counts the delay from the latest request.
    stopWork_->stop();
    // The monotonic clock: setting the wall clock back does not keep the stream open.
    const double delay = std::max(chimeEndsAt_ - clock_.uptime(), kStopDelay);
    // Rounded up so the timer does not cut the end of a chime: 3200.4 ms becomes 3201. The cap of
    // an hour keeps the value well within int.
    stopWork_->start(static_cast<int>(std::ceil(std::min(delay, 3600.0) * 1000)));
}

void FocusAudio::stopIfSilent() {
    // Checked again when the timer fires, since a target may be set by then.
    if (anyTarget()) return;
    output_->close();
    // The render callback is not called again once close returns: the gains are ours.
    render_->gains.fill(0);
    // Puts the chime at its end, so that a reopened stream does not resume an old one. The zeroed
    // gains likewise make the kinds fade in from silence.
    render_->chimePosition = render_->chimeSamples.size();
}

void FocusAudio::restartIfNeeded() {
    if (anyTarget()) startEngine();
}

void FocusAudio::chime(double volume) {
    configure();
    startEngine();
    if (!output_->isOpen() || render_->chimeSamples.empty()) return;
    // The volume must be stored before the count is raised. The release here pairs with the
    // acquire in renderInto(), so a callback that sees the new count also sees its volume.
    render_->chimeVolume.store(static_cast<float>(std::min(volume, 1.0)), std::memory_order_relaxed);
    render_->chimeRequests.fetch_add(1, std::memory_order_release);
    // Rung from just ahead of what plays, not after what the stream holds already.
    remix();
    // The extra 0.2 s is a margin past the last sample: a 3 s chime rung at uptime 100 ends at
    // 103.2.
    chimeEndsAt_ = clock_.uptime() + double(render_->chimeSamples.size()) / 48000.0 + 0.2;
    // With a kind still playing no stop is due; when it is silenced later, scheduleStop() still
    // takes the chime's end into account.
    if (!anyTarget()) scheduleStop();
}

void FocusAudio::RenderState::keepHistory() {
    // One block holds a ring of kHistoryFrames samples for each kind, one after another.
    if (!raw) raw.reset(new float[std::size_t(kKindCount) * kHistoryFrames]); // left untouched for now
    restartHistory();
}

void FocusAudio::RenderState::restartHistory() {
    position = 0;
    rawFrom.fill(0);
    rawTo.fill(0);
    // Frames asked for are never negative, so -1 matches none and stepBack() cannot use a mark
    // from an earlier stream. Equal rawFrom and rawTo mean that nothing is kept.
    for (Mark& mark : marks) mark.frame = -1;
}

namespace {

// Renders `count` frames from `state.position` into `mono` (cleared), within one mark's stretch.
void focusRenderStretch(FocusAudio::RenderState& state, float* mono, std::size_t count, std::uint64_t chimeRequests) {
    const std::int64_t at = state.position;
    for (std::size_t i = 0; i < std::size_t(FocusAudio::kKindCount); ++i) {
        float g = state.gains[i];
        const float target = state.targets[i].load(std::memory_order_relaxed);
        // A silent kind costs nothing and its synth stands still, so its kept range ends behind
        // the current position.
        if (g < kFocusSilentGain && target < kFocusSilentGain) {
            state.gains[i] = 0;
            continue;
        }
        AmbientSynth& synth = state.synths[i];
        // Without a history the samples are mixed as they are made and cannot be replayed.
        if (!state.raw) {
            for (std::size_t j = 0; j < count; ++j) {
                g = g + (target - g) * kFocusGlide;
                mono[j] = mono[j] + synth.nextSample() * g;
            }
            state.gains[i] = g;
            continue;
        }
        float* ring = state.raw.get() + i * std::size_t(FocusAudio::kHistoryFrames);
        std::int64_t& from = state.rawFrom[i];
        std::int64_t& to = state.rawTo[i];
        for (std::size_t j = 0; j < count;) {
            const std::int64_t frame = at + std::int64_t(j);
            // The stretch lies within one turn of the ring (marks divide it evenly).
            const float* kept = ring + std::size_t(frame % FocusAudio::kHistoryFrames);
            // The kept range is from up to, but not including, to. Samples are stored before the
            // gain is applied, which is why new levels can be mixed into them, and the synth must
            // not advance here.
            if (frame >= from && frame < to) {
                // Rendered before: the same samples again, with the gains as they are now.
                const std::size_t n = std::min(count - j, std::size_t(to - frame));
                for (std::size_t k = 0; k < n; ++k) {
                    g = g + (target - g) * kFocusGlide;
                    mono[j + k] = mono[j + k] + kept[k] * g;
                }
                j += n;
            } else {
                // New ground for this kind: its synth goes on from where it stopped.
                if (frame != to) from = frame;
                float* keep = ring + std::size_t(frame % FocusAudio::kHistoryFrames);
                const std::size_t n = count - j;
                for (std::size_t k = 0; k < n; ++k) {
                    const float sample = synth.nextSample();
                    keep[k] = sample;
                    g = g + (target - g) * kFocusGlide;
                    mono[j + k] = mono[j + k] + sample * g;
                }
                j += n;
                to = frame + std::int64_t(n);
                // The ring holds only the last kHistoryFrames samples; older ones have just been
                // overwritten.
                from = std::max(from, to - FocusAudio::kHistoryFrames);
            }
        }
        state.gains[i] = g;
    }

    // Compared for difference, so several requests since the last look start one chime. After a
    // rewind chimeSeen is the mark's older value, which lets a new chime begin at the rewound
    // frame.
    if (chimeRequests != state.chimeSeen) {
        // A newer chime cuts the one ringing and starts from its beginning.
        state.chimeSeen = chimeRequests;
        state.chimePosition = 0;
        state.chimeGain = state.chimeVolume.load(std::memory_order_relaxed);
    }
    const std::size_t chimeLength = state.chimeSamples.size();
    for (std::size_t j = 0; j < count && state.chimePosition < chimeLength; ++j)
        mono[j] = mono[j] + state.chimeSamples[state.chimePosition++] * state.chimeGain;
}

} // namespace

// `out` must hold two floats per frame. Runs in the output's callback and changes the state
// without a lock, apart from the atomics.
void FocusAudio::renderInto(RenderState& state, float* out, int frames) {
    if (!out || frames <= 0) return;
    const auto n = static_cast<std::size_t>(frames);
    // The mono mix is built in the first half of the block, then spread to both channels.
    float* mono = out;
    std::memset(mono, 0, n * sizeof(float));
    // Read once, so the whole block works with the same request count.
    const std::uint64_t requests = state.chimeRequests.load(std::memory_order_acquire);
    for (std::size_t done = 0; done < n;) {
        std::size_t count = n - done;
        if (state.raw) {
            const std::int64_t into = state.position % kMarkFrames;
            if (into == 0) {
                // The mark is taken before its frame is rendered, so it holds the exact state
                // needed to render from there again. The oldest mark is overwritten in turn.
                RenderState::Mark& mark = state.marks[std::size_t(state.position / kMarkFrames % kMarkCount)];
                mark.frame = state.position;
                mark.gains = state.gains;
                mark.chimeSeen = state.chimeSeen;
                mark.chimePosition = state.chimePosition;
                mark.chimeGain = state.chimeGain;
            }
            // Stops each stretch at the next mark. With marks 100 frames apart, 120 frames from
            // position 250 are rendered as 50 and then 70, with a mark at 300.
            count = std::min(count, std::size_t(kMarkFrames - into));
        }
        focusRenderStretch(state, mono + done, count, requests);
        state.position += std::int64_t(count);
        done += count;
    }

    // Five kinds near full scale and a chime on top can pass 1: clamp before the output.
    for (std::size_t j = 0; j < n; ++j) mono[j] = std::clamp(mono[j], -1.0f, 1.0f);
    // Goes from the end because both channels share the block with the mono mix: going forward,
    // frame 0 would overwrite the mono sample of frame 1 before it was read.
    for (std::size_t j = n; j-- > 0;) {
        const float s = mono[j];
        out[2 * j] = s;
        out[2 * j + 1] = s;
    }
}

// Returns how far it really went back, which may be less than asked, or 0 with the state
// unchanged. It must not run at the same time as renderInto(), since both change the state without
// a lock.
int FocusAudio::stepBack(RenderState& state, int frames) {
    if (!state.raw || frames <= 0) return 0;
    const std::int64_t end = state.position;
    // The first mark at or after the frame asked for, and no older than the ring remembers.
    const std::int64_t oldest = std::max<std::int64_t>(end - (kHistoryFrames - kMarkFrames), 0);
    const std::int64_t wanted = std::max(end - std::int64_t(frames), oldest);
    // Rounded up to a mark. With marks 100 apart, a position of 1050 and 330 frames asked for, 720
    // becomes 800 and 250 is returned; asking for 30 gives 1100, past the end, so 0.
    const std::int64_t frame = (wanted + kMarkFrames - 1) / kMarkFrames * kMarkFrames;
    if (frame >= end) return 0;
    const RenderState::Mark& mark = state.marks[std::size_t(frame / kMarkFrames % kMarkCount)];
    // The slot may hold another turn's mark or none since the history was restarted.
    if (mark.frame != frame) return 0;
    state.position = frame;
    // The targets are left alone so the new levels apply from here. The synths are not rewound
    // either: their samples up to the old position come from the history.
    state.gains = mark.gains;
    state.chimeSeen = mark.chimeSeen;
    state.chimePosition = mark.chimePosition;
    state.chimeGain = mark.chimeGain;
    return int(end - frame);
}

} // namespace tocka
