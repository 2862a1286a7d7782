#pragma once
// The app's one player of short sounds: clicks, releases, scroll ticks, the looping drag sound,
// previews, typing sounds and alert tones, with a tap on the final mix for the screen recorder.
//
// Every operation only checks its arguments and queues the work on the engine's own thread
// ("com.tocka.audio"), in call order; files are decoded there once and kept for the engine's
// life. The mixer runs on the output device's thread and gets its commands through a lock-free
// ring, so a click never waits for decoding, the disk or a lock held elsewhere.
//
// Nothing should cost CPU in silence: a short tail after the last sound ended (no click voice or
// loop playing, no tap installed) the engine tells the output it is silent, so that it stops
// pulling, and makes it active again with the next sound. After a longer grace period it closes
// the device altogether and opens it again, on its own thread, before the next sound is mixed.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/foundation/clock.h"
#include "core/sound/mixer.h"
#include "core/sound/spsc_ring.h"
#include "platform/linux/ffmpeg_decoder.h"
#include "platform/ports/audio_output.h"

namespace tocka {

// One block of the mixed output handed to the recording tap: interleaved stereo float.
struct TapBuffer {
    const float* samples = nullptr; // frames × channels values, valid during the call only
    int frames = 0;
    int channels = kOutputChannels;
    double sampleRate = kEngineSampleRate;
};

// When a tap block was rendered.
struct AudioTime {
    double hostTime = 0;         // uptime (Clock::uptime) when the block's first frame was rendered
    std::int64_t sampleTime = 0; // frames the engine rendered before the block's first frame
    bool operator==(const AudioTime&) const = default;
};

class SoundEngine {
public:
    using DecodeFile = std::function<DecodedSound(const std::string& path)>;
    using TapHandler = std::function<void(const TapBuffer& buffer, const AudioTime& time)>;

    static constexpr int kOutputBufferFrames = 128;
    static constexpr int kTapBufferFrames = 1024;
    // After the device went away: attempts to open the default device again, and their spacing.
    static constexpr int kReopenAttempts = 5;
    static constexpr int kReopenDelayMs = 500;
    // How long the device stays open after the last sound ended: long enough that clicking
    // never pays for opening it again, short enough that a resting app costs next to nothing.
    static constexpr TimeInterval kIdleGrace = 15.0;
    // How long after the last sound ended the output is told that nothing sounds: the mix has
    // been written out to its end by then.
    static constexpr TimeInterval kSilentTail = 0.1;

    // `output` is opened on the engine's thread by start(); `seed` drives the random variation.
    // `clock` tells when sounds end and the idle grace (`idleGrace` seconds) is over.
    SoundEngine(std::unique_ptr<AudioOutput> output, std::uint64_t seed, const Clock& clock = Clock::system(),
                DecodeFile decode = &FfmpegDecoder::decode, TimeInterval idleGrace = kIdleGrace);
    ~SoundEngine();
    SoundEngine(const SoundEngine&) = delete;
    SoundEngine& operator=(const SoundEngine&) = delete;

    // The one engine of the process, created on first use with the default output (the sound
    // server's stream, or SDL straight on the device without a server), or with the output
    // handed to useOutputForShared before that.
    static SoundEngine& shared();
    // For headless runs: the output the shared engine will use. Only before the first shared().
    static void useOutputForShared(std::unique_ptr<AudioOutput> output);

    // Builds the voices and opens the output device. Called once, by the app controller; before
    // it, sounds are dropped (preloading still works).
    void start();
    // Plays the file once on the next click voice. Nothing without a file or at a volume of
    // 0.001 or less. `pan` from -1 (left) to 1 (right); `variation` the effective amount of
    // random pitch (±90 cents per unit) and attenuation (up to 3 dB per unit).
    void play(const std::optional<std::string>& file, double volume, double pan, double variation);
    // Decodes and keeps every file not kept yet, so that its first play starts at once.
    void preload(const std::vector<std::string>& files);
    // Plays the file endlessly on the loop voice, replacing any loop from its start. Nothing
    // without a file or at a volume of 0.001 or less.
    void startLoop(const std::optional<std::string>& file, double volume);
    // Fades the loop out over 48 ms and stops it; nothing when no loop plays.
    void stopLoop();
    // Once started: hands every 1024-frame block of the mix to `handler`, on the engine's tap
    // thread; the device stays open while the tap is installed. Nothing before start() or while
    // a tap is installed.
    void installTap(TapHandler handler);
    void removeTap();

    // Blocks until every operation called before it was carried out on the engine's thread, and
    // the engine looked at the clock once more to close an idle device.
    void waitUntilIdle();

private:
    struct Entry;
    struct Task;
    class TaskQueue;
    struct TapAnchor {
        std::uint64_t tapFrame = 0; // index of the block's first frame in the tap stream
        std::int64_t sampleTime = 0;
        double hostTime = 0;
    };

    Entry* entryFor(const std::string& path);
    void post(Task task);
    void runWorker();
    void run(Task& task);
    void ensureRunning();
    void noteSound(const SoundBuffer& buffer, double variation);
    // Seconds until the idle device closes; nothing when it is closed or must stay open.
    std::optional<TimeInterval> idleRemaining() const;
    // Seconds until the output is told that nothing sounds; nothing when it was told already,
    // is closed or must keep going.
    std::optional<TimeInterval> silenceRemaining() const;
    // Tells the output it is silent, or closes it, once the time for that has come.
    void closeIfIdle();
    // The output pulls again: a sound was just handed to the mixer.
    void activateOutput();
    const SoundBuffer* bufferFor(Entry& entry);
    void attachTap(TapHandler handler);
    void detachTap();
    void runTap(TapHandler handler);
    void render(float* out, int frames); // audio thread
    // The output takes back the last `frames` frames to have a new play placed in them; returns
    // how many it may (audio thread).
    int takeBack(int frames);

    std::unique_ptr<AudioOutput> output_;
    const Clock& clock_;
    DecodeFile decode_;
    const TimeInterval idleGrace_;
    Mixer mixer_;

    // Interned file entries, created by callers, never removed; the buffers are the worker's.
    std::mutex entriesLock_;
    std::unordered_map<std::string, std::unique_ptr<Entry>> entries_;

    // The worker's queue.
    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::condition_variable idle_;
    std::unique_ptr<TaskQueue> queue_;
    std::uint64_t posted_ = 0;
    std::uint64_t done_ = 0;
    bool stopping_ = false;
    std::thread worker_;

    // Worker state.
    bool configured_ = false;
    bool tapInstalled_ = false;
    bool loopPlaying_ = false;   // a loop was started and not stopped
    bool idleClosed_ = false;    // the device was closed for being idle, not lost
    bool outputActive_ = false;  // the open output was not told that nothing sounds
    TimeInterval quietFrom_ = 0; // uptime when the last sound played so far ends

    // Recording tap: the audio thread writes the mix, the tap thread reads it in blocks.
    std::atomic<bool> tapActive_{false};
    std::atomic<bool> tapStop_{false};
    SpscRing<float> tapSamples_;
    SpscRing<TapAnchor> tapAnchors_;
    std::thread tapThread_;
    std::int64_t renderedFrames_ = 0; // audio thread

    // The last frames of the mix as given to the output, so that a play can be placed in what
    // the output holds but has not played (audio thread). A ring of stereo frames: `historyEnd_`
    // counts the frames given, `historyKept_` how many before it are kept, `replay_` how many
    // from historyEnd_ on the output took back and the next renders give again.
    std::vector<float> history_;
    std::uint64_t historyEnd_ = 0;
    std::size_t historyKept_ = 0;
    std::size_t replay_ = 0;
};

} // namespace tocka
