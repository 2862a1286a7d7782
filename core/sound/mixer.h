#pragma once
// The sound engine's mixer: ten click voices taken in strict rotation plus one loop voice, mixed
// into interleaved stereo float frames at 48000 Hz. Sounds are mono 48000 Hz buffers decoded
// elsewhere; the mixer only points at them, so a buffer must outlive every play of it (the
// engine keeps its decoded buffers for its whole life).
//
// Threads: play/startLoop/stopLoop are the producer side of a lock-free command ring (one
// producer thread at a time); render and the inspection accessors belong to the consumer, the
// audio thread. render never allocates, locks or waits. Given the same seed and the same
// commands between the same render calls (at the same times), the output is the same, sample
// for sample.
//
// Times are the caller's monotonic seconds. A click sound starts in the first block rendered
// after its play; when the audio thread fell behind and several plays wait for one block, they
// keep the spacing they were played with instead of sounding together, and a play that waited
// longer than kLateSoundSeconds starts where it would be by then (a click is over: it is
// skipped): a backlog is never played late in one burst. A play asked for after the output
// caught up starts with the last of a backlog still waiting, never later, so the lateness of one
// stall ends with its backlog instead of carrying on through every later click.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/sound/spsc_ring.h"

namespace tocka {

// A decoded sound: mono samples at 48000 Hz. Immutable once handed to the mixer.
struct SoundBuffer {
    std::vector<float> samples;

    bool operator==(const SoundBuffer&) const = default;
};

inline constexpr int kEngineSampleRate = 48000;
inline constexpr int kOutputChannels = 2;
inline constexpr std::size_t kClickVoiceCount = 10;
inline constexpr double kQuietestVolume = 0.001;   // this volume or less plays nothing
inline constexpr double kPitchSpreadCents = 90.0;  // per unit of variation, both ways
inline constexpr double kLevelSpreadDecibels = 3.0; // attenuation per unit of variation
inline constexpr int kLoopFadeSteps = 6;
inline constexpr std::size_t kLoopFadeStepFrames = kEngineSampleRate * 8 / 1000; // 8 ms
inline constexpr double kLateSoundSeconds = 0.25;
inline constexpr double kLateNoticeSeconds = 0.05; // a sound started later than this is counted late

// Whether a sound at this volume plays at all: more than the quietest volume (NaN never plays).
inline bool isAudible(double volume) { return volume > kQuietestVolume; }

// Small, fast, seedable generator (xoshiro256**) for the random touch of pitch and level.
class MixerRandom {
public:
    explicit MixerRandom(std::uint64_t seed);
    std::uint64_t next();
    // Uniform integer in [0, 2^53).
    std::uint64_t next53() { return next() >> 11; }

private:
    std::array<std::uint64_t, 4> state_{};
};

// The random pitch and level offsets of one play.
struct Variation {
    double cents = 0;    // from -90 × amount to +90 × amount
    double decibels = 0; // from -3 × amount to 0: only ever an attenuation
    bool operator==(const Variation&) const = default;
};

// Draws the offsets for an effective variation amount. A negative or NaN amount counts as 0.
Variation drawVariation(MixerRandom& random, double amount);

// Per-channel gains of a mono sound panned into stereo: the centre keeps full level on both
// sides, a pan towards one side lowers the other side linearly down to silence at ±1.
struct StereoGains {
    float left = 1;
    float right = 1;
    bool operator==(const StereoGains&) const = default;
};
StereoGains panGains(double pan);

class Mixer {
public:
    struct Voice {
        const SoundBuffer* buffer = nullptr; // nullptr: silent
        double position = 0;                 // in source frames, fractional when pitched
        float rate = 1;                      // playback speed; pitch moves with it
        float pan = 0;
        float outputVolume = 0;
        std::size_t delay = 0;               // output frames of silence before it starts
        std::size_t hold = 0;                // output frames given already (holdBack), before delay
    };

    enum class LoopState { idle, playing, fading };

    struct LoopVoice {
        const SoundBuffer* buffer = nullptr;
        std::size_t position = 0;
        float outputVolume = 0;
        LoopState state = LoopState::idle;
        float fadeStartVolume = 0;
        std::size_t fadeElapsed = 0; // frames since the fade began
        std::size_t hold = 0;        // output frames given already (holdBack)
    };

    explicit Mixer(std::uint64_t seed, std::size_t commandCapacity = 1024);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Producer side. Each returns false when the command ring is full (the command is lost).
    // Plays the buffer once on the next click voice, cutting off whatever that voice played.
    // `playedAt` is when the sound was asked for.
    bool play(const SoundBuffer& buffer, double volume, double pan, double variation, double playedAt = 0);
    // Plays the buffer endlessly on the loop voice, from its start, replacing any loop at once.
    bool startLoop(const SoundBuffer& buffer, double volume);
    // Fades the loop out in 6 steps 8 ms apart and stops it at 48 ms; nothing without a loop
    // that plays (a fade already running continues).
    bool stopLoop();

    // Consumer side: applies the pending commands, then writes `frames` interleaved stereo
    // frames (left, right) to `stereoOut`, replacing what was there. `now` is when the block's
    // first frame is rendered, on the clock of the plays' times.
    void render(float* stereoOut, std::size_t frames, double now = 0);

    // Consumer side: the output takes back the last `frames` frames rendered and will have them
    // rendered again, over what it gave then (the caller adds that back in). What sounded by
    // then stays where it was: the voices and the loop pause for those frames and go on from
    // where they were after them. Plays applied from now on start at the first taken-back frame,
    // as early as the output can still place them.
    void holdBack(std::size_t frames);

    // Producer side: whether anything is still to be heard: a voice or the loop was left sounding
    // by the last block rendered, or a command waits for the next block.
    bool sounding() const {
        return sounding_.load(std::memory_order_acquire) || commands_.writable() < commands_.capacity();
    }

    // Any thread: how many plays waited too long to start from their beginning since the last call.
    std::uint64_t takeSkipped() { return skipped_.exchange(0, std::memory_order_relaxed); }
    // Any thread: how many plays started more than kLateNoticeSeconds (but within the bound) after
    // they were asked for since the last call, and the latest of them in milliseconds.
    struct Late {
        std::uint64_t count = 0;
        int mostMs = 0;
    };
    Late takeLate() {
        return {late_.exchange(0, std::memory_order_relaxed), lateMostMs_.exchange(0, std::memory_order_relaxed)};
    }

    // Consumer side inspection.
    const Voice& voice(std::size_t index) const { return voices_[index]; }
    const LoopVoice& loopVoice() const { return loopVoice_; }
    std::size_t nextVoice() const { return nextVoice_; }

private:
    struct Command {
        enum class Kind : std::uint8_t { play, startLoop, stopLoop };
        Kind kind = Kind::play;
        const SoundBuffer* buffer = nullptr;
        double volume = 0;
        double pan = 0;
        double variation = 0;
        double playedAt = 0;
    };

    // `delay`: output frames before the sound starts; `passed`: seconds of it left out.
    void apply(const Command& command, std::size_t delay = 0, double passed = 0);
    // Frames until the last waiting voice starts; 0 when none waits.
    std::size_t longestWait() const;
    void renderVoice(Voice& voice, float* out, std::size_t frames);
    void renderLoop(float* out, std::size_t frames);

    SpscRing<Command> commands_;
    MixerRandom random_;
    std::array<Voice, kClickVoiceCount> voices_{};
    LoopVoice loopVoice_{};
    std::size_t nextVoice_ = 0;
    double lag_ = 0;       // how late the waiting voices' plays are placed, in seconds
    double lagSince_ = 0;  // when the block that set lag_ was rendered
    std::atomic<bool> sounding_{false};
    std::atomic<std::uint64_t> skipped_{0};
    std::atomic<std::uint64_t> late_{0};
    std::atomic<int> lateMostMs_{0};
};

} // namespace tocka
