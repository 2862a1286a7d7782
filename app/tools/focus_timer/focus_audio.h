#pragma once
// The one player of the focus timer's sounds: the synthesized ambience kinds mixed into one mono
// stream, each at its own gliding level, with the end chime as a second voice on top. Its sound
// stream ("tocka focus", separate from the click engine's) is open only while something is
// audible: an audible level opens it, silence closes it 0.4 s later (or once the last chime has
// rung out), so nothing wakes while the timer is quiet.
//
// The stream keeps over a second of sound buffered, so the sound server and this process wake a
// few times a second. A new level or the chime is not left to wait behind that buffer: the
// output is asked to remix, and the render steps back to a little ahead of what plays and renders
// that stretch again with what is wanted now. For that the render keeps its recent past: each
// kind's samples before their gain, and at every 512th frame the gains and the chime's place. A
// stretch rendered again is the same sound (the kinds' samples are replayed, not made anew), so
// the splice does not click; only the gains glide from there towards the new targets.
//
// setLevels() and playChime() may be called from any thread; they queue their work on the
// player's own worker thread "com.tocka.focus-audio" and return at once. The render callback runs
// on the output's audio thread: no locks, no allocation; it reads the targets (relaxed atomics)
// and owns the gains, synths and history while the stream is open.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

#include "core/focus/ambient_synth.h"
#include "core/foundation/clock.h"

class QThread;
class QTimer;

namespace tocka {

class AudioOutput;

class FocusAudio final : public QObject {
    Q_OBJECT
public:
    static constexpr int kKindCount = static_cast<int>(kAmbientKindAllCases.size());
    // Frames asked of the output per block (250 ms at 48 kHz): the process is woken for the
    // next block some 4 times a second.
    static constexpr int kBufferFrames = 12000;
    // Buffer the stream keeps beyond its three blocks (2 s): half of it goes to the sound server's
    // sink, which then wakes about once a second. Changes are remixed into it (see above).
    static constexpr int kExtraBufferFrames = 96000;
    // The render's memory of what it gave, in frames: more than the stream buffers, so a remix
    // can reach back to what plays now. Kept in marks every kMarkFrames frames.
    static constexpr int kHistoryFrames = 139264;
    static constexpr int kMarkFrames = 512;
    static constexpr int kMarkCount = kHistoryFrames / kMarkFrames;
    static_assert(kHistoryFrames % kMarkFrames == 0);
    static_assert(kHistoryFrames >= 3 * kBufferFrames + kExtraBufferFrames + 2 * kMarkFrames);
    static constexpr double kChimeSeconds = 2.4;
    static constexpr float kChimePeak = 0.7f;
    // The shortest wait before a silent stream closes, so the ambience can glide out.
    static constexpr double kStopDelay = 0.4;

    // The app's player, on its own "tocka focus" stream; created on first use, kept for the
    // life of the process.
    static FocusAudio& shared();

    // `output` is opened and closed on the worker thread; `clock`'s monotonic part times the stop.
    explicit FocusAudio(std::unique_ptr<AudioOutput> output, const Clock& clock = Clock::system());
    ~FocusAudio() override;

    // The wanted level of each kind, nominally 0...1 (a kind absent from the map is silent).
    void setLevels(const std::map<AmbientKind, double>& levels);
    // Rings the chime at min(volume, 1); a volume of 0.001 or less plays nothing.
    void playChime(double volume);

    // For tests: returns once everything queued so far has run.
    void waitForQueue();
    // The gain kind i is heading for (0 ... 0.9).
    float target(int kind) const { return render_->targets[static_cast<std::size_t>(kind)].load(std::memory_order_relaxed); }
    // Whether the stream is open now.
    bool engineRunning() const;
    // Whether a stop is scheduled.
    bool stopPending() const;

    // The mix of one render block, as the output pulls it (interleaved stereo). For the render
    // callback and tests.
    struct RenderState;
    static void renderInto(RenderState& state, float* out, int frames);
    // Steps the render back by up to `frames` frames, to a mark it still remembers; returns how
    // far it went (0 without history). The output's StepBack.
    static int stepBack(RenderState& state, int frames);

private:
    void applyTargets(const std::map<AmbientKind, double>& levels);
    void configure();
    void startEngine();
    void scheduleStop();
    void stopIfSilent();
    void restartIfNeeded();
    void chime(double volume);
    bool anyTarget() const;
    void remix();

public:
    struct RenderState {
        std::array<std::atomic<float>, kKindCount> targets{};
        std::array<float, kKindCount> gains{};
        std::vector<AmbientSynth> synths;
        // The chime: written once by configure before the stream first opens, then only read.
        std::vector<float> chimeSamples;
        std::atomic<std::uint64_t> chimeRequests{0};
        std::atomic<float> chimeVolume{0};
        // The render thread's own.
        std::uint64_t chimeSeen = 0;
        std::size_t chimePosition = 0;
        float chimeGain = 0;

        // The history (none until keepHistory): the frame the next render starts at, counted
        // from the stream's start; each kind's samples before gain for the frames
        // [rawFrom, rawTo) in its ring of kHistoryFrames (its synth has made every sample up to
        // rawTo); and the marks.
        struct Mark {
            std::int64_t frame = -1;
            std::array<float, kKindCount> gains{};
            std::uint64_t chimeSeen = 0;
            std::size_t chimePosition = 0;
            float chimeGain = 0;
        };
        std::int64_t position = 0;
        std::unique_ptr<float[]> raw;
        std::array<std::int64_t, kKindCount> rawFrom{};
        std::array<std::int64_t, kKindCount> rawTo{};
        std::array<Mark, kMarkCount> marks{};

        // Makes room for the history (untouched until a kind plays). Not while rendering.
        void keepHistory();
        // Forgets the history: the next render starts a new stream. Not while rendering.
        void restartHistory();
    };

private:
    std::unique_ptr<AudioOutput> output_;
    const Clock& clock_;
    QThread* thread_ = nullptr;
    QObject* queue_ = nullptr; // lives on thread_; every step but the render runs there
    QTimer* stopWork_ = nullptr;
    std::unique_ptr<RenderState> render_;
    bool configured_ = false;
    double chimeEndsAt_ = -1e300; // monotonic seconds
};

} // namespace tocka
