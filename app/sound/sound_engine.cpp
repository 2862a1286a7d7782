#include "app/sound/sound_engine.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "core/foundation/log.h"
#include "platform/linux/default_audio_output.h"

namespace tocka {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// About 1.4 s of stereo mix between the audio thread and the tap thread.
constexpr std::size_t kTapRingFrames = 65536;
constexpr std::size_t kTapAnchors = 1024;
constexpr auto kTapPollInterval = std::chrono::milliseconds(5);
// The loop's fade-out after stopLoop, in seconds.
constexpr TimeInterval kLoopFadeSeconds = static_cast<TimeInterval>(kLoopFadeSteps * kLoopFadeStepFrames) / kEngineSampleRate;
// The mix kept for placing a play in what the output holds: more than the longest buffer the
// output keeps while clicks follow each other.
constexpr std::size_t kHistoryFrames = 8192;
// Variation amounts beyond this are taken as this when estimating how long a play lasts.
constexpr double kLongestVariation = 10.0;

std::uint64_t freshSeed() {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

std::mutex& sharedOutputLock() {
    static std::mutex lock;
    return lock;
}
std::unique_ptr<AudioOutput>& sharedOutputOverride() {
    static std::unique_ptr<AudioOutput> output;
    return output;
}

} // namespace

// A file the engine was asked about. `buffer` is written and read on the worker only; once
// set it never changes, so the mixer may point into it for the engine's whole life.
struct SoundEngine::Entry {
    std::string path;
    std::unique_ptr<const SoundBuffer> buffer;
};

struct SoundEngine::Task {
    enum class Kind { start, play, preload, startLoop, stopLoop, installTap, removeTap, deviceLost, reopen, sync };
    Kind kind = Kind::start;
    Entry* entry = nullptr;
    double volume = 0;
    double pan = 0;
    double variation = 0;
    int attempt = 0;
    TimeInterval playedAt = 0;
    TapHandler handler;

    static Task make(Kind kind, Entry* entry = nullptr, double volume = 0, double pan = 0, double variation = 0) {
        Task task;
        task.kind = kind;
        task.entry = entry;
        task.volume = volume;
        task.pan = pan;
        task.variation = variation;
        return task;
    }
};

// First-in first-out tasks in a ring that only grows, so the steady path allocates nothing, plus
// the few tasks that wait for a moment (device reopening).
class SoundEngine::TaskQueue {
public:
    TaskQueue() : slots_(64) {}

    bool empty() const { return count_ == 0; }
    void push(Task task) {
        if (count_ == slots_.size()) grow();
        slots_[(head_ + count_) % slots_.size()] = std::move(task);
        ++count_;
    }
    Task pop() {
        Task task = std::move(slots_[head_]);
        slots_[head_] = Task{};
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return task;
    }

    void pushLater(SteadyTime due, Task task) { later_.emplace_back(due, std::move(task)); }
    // Moves the tasks that are due to the queue; returns how many.
    int promoteDue(SteadyTime now) {
        int moved = 0;
        for (auto it = later_.begin(); it != later_.end();) {
            if (it->first <= now) {
                push(std::move(it->second));
                it = later_.erase(it);
                ++moved;
            } else {
                ++it;
            }
        }
        return moved;
    }
    std::optional<SteadyTime> nextDue() const {
        std::optional<SteadyTime> next;
        for (const auto& [due, task] : later_)
            if (!next || due < *next) next = due;
        return next;
    }

private:
    void grow() {
        std::vector<Task> bigger(slots_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<Task> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::vector<std::pair<SteadyTime, Task>> later_;
};

SoundEngine::SoundEngine(std::unique_ptr<AudioOutput> output, std::uint64_t seed, const Clock& clock,
                         DecodeFile decode, TimeInterval idleGrace)
    : output_(std::move(output)),
      clock_(clock),
      decode_(std::move(decode)),
      idleGrace_(idleGrace),
      mixer_(seed),
      queue_(std::make_unique<TaskQueue>()),
      tapSamples_(kTapRingFrames * kOutputChannels),
      tapAnchors_(kTapAnchors),
      history_(kHistoryFrames * kOutputChannels, 0.0f) {
    // The device went away (the output already closed it): open the default device again.
    QObject::connect(output_.get(), &AudioOutput::deviceLost, output_.get(),
                     [this] { post(Task::make(Task::Kind::deviceLost)); });
    worker_ = std::thread([this] { runWorker(); });
}

SoundEngine::~SoundEngine() {
    {
        std::lock_guard guard(queueLock_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    worker_.join();
    detachTap();
    output_->close(); // the render callback uses the mixer: stop it first
}

SoundEngine& SoundEngine::shared() {
    // Never destroyed: the device thread may still call into it while the process exits.
    static SoundEngine* engine = [] {
        std::unique_ptr<AudioOutput> output;
        {
            std::lock_guard guard(sharedOutputLock());
            output = std::move(sharedOutputOverride());
        }
        if (!output) output = std::make_unique<DefaultAudioOutput>();
        return new SoundEngine(std::move(output), freshSeed());
    }();
    return *engine;
}

void SoundEngine::useOutputForShared(std::unique_ptr<AudioOutput> output) {
    std::lock_guard guard(sharedOutputLock());
    sharedOutputOverride() = std::move(output);
}

// ---- Callers' side: check, then queue ----

SoundEngine::Entry* SoundEngine::entryFor(const std::string& path) {
    std::lock_guard guard(entriesLock_);
    auto found = entries_.find(path);
    if (found != entries_.end()) return found->second.get();
    auto entry = std::make_unique<Entry>();
    entry->path = path;
    Entry* raw = entry.get();
    entries_.emplace(path, std::move(entry));
    return raw;
}

void SoundEngine::post(Task task) {
    {
        std::lock_guard guard(queueLock_);
        if (stopping_) return;
        queue_->push(std::move(task));
        ++posted_;
    }
    queueChanged_.notify_one();
}

void SoundEngine::start() { post(Task::make(Task::Kind::start)); }

void SoundEngine::play(const std::optional<std::string>& file, double volume, double pan, double variation) {
    if (!file || !isAudible(volume)) return;
    Task task = Task::make(Task::Kind::play, entryFor(*file), volume, pan, variation);
    task.playedAt = clock_.uptime();
    post(std::move(task));
}

void SoundEngine::preload(const std::vector<std::string>& files) {
    for (const std::string& file : files) post(Task::make(Task::Kind::preload, entryFor(file)));
}

void SoundEngine::startLoop(const std::optional<std::string>& file, double volume) {
    if (!file || !isAudible(volume)) return;
    post(Task::make(Task::Kind::startLoop, entryFor(*file), volume));
}

void SoundEngine::stopLoop() { post(Task::make(Task::Kind::stopLoop)); }

void SoundEngine::installTap(TapHandler handler) {
    Task task = Task::make(Task::Kind::installTap);
    task.handler = std::move(handler);
    post(std::move(task));
}

void SoundEngine::removeTap() { post(Task::make(Task::Kind::removeTap)); }

void SoundEngine::waitUntilIdle() {
    post(Task::make(Task::Kind::sync)); // the worker looks at the idle device after every task
    std::unique_lock guard(queueLock_);
    const std::uint64_t target = posted_;
    idle_.wait(guard, [&] { return done_ >= target || stopping_; });
}

// ---- The engine's thread ----

void SoundEngine::runWorker() {
    pthread_setname_np(pthread_self(), "com.tocka.audio");
    std::unique_lock guard(queueLock_);
    for (;;) {
        posted_ += static_cast<std::uint64_t>(queue_->promoteDue(std::chrono::steady_clock::now()));
        if (stopping_) return;
        if (queue_->empty()) {
            // Nothing to do: close the device once it has been idle long enough, else sleep
            // until then, the next delayed task or the next post, whichever comes first.
            guard.unlock();
            closeIfIdle();
            std::optional<TimeInterval> idleLeft = idleRemaining();
            if (const std::optional<TimeInterval> silentLeft = silenceRemaining())
                idleLeft = idleLeft ? std::min(*idleLeft, *silentLeft) : *silentLeft;
            guard.lock();
            if (stopping_ || !queue_->empty()) continue;
            std::optional<SteadyTime> wake = queue_->nextDue();
            if (idleLeft) {
                // Never a busy loop, even with a clock that stands still.
                const auto left = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(std::max(*idleLeft, 0.01)));
                const SteadyTime idleAt = std::chrono::steady_clock::now() + left;
                if (!wake || idleAt < *wake) wake = idleAt;
            }
            if (wake)
                queueChanged_.wait_until(guard, *wake);
            else
                queueChanged_.wait(guard);
            continue;
        }
        Task task = queue_->pop();
        guard.unlock();
        run(task);
        task = Task{};
        closeIfIdle();
        guard.lock();
        ++done_;
        idle_.notify_all();
    }
}

void SoundEngine::run(Task& task) {
    switch (task.kind) {
    case Task::Kind::start:
        configured_ = true;
        ensureRunning();
        break;
    case Task::Kind::sync:
        break;
    case Task::Kind::play:
    case Task::Kind::startLoop: {
        if (!output_->isOpen()) ensureRunning();
        if (!output_->isOpen()) return; // dropped
        const SoundBuffer* buffer = bufferFor(*task.entry);
        if (!buffer) return; // not kept: the next play tries the file again
        // A stream that plays may hold a longer mix than a click can wait for: it places the play
        // in what it holds, where the device takes its next frames (a waking one starts with it
        // anyway).
        // Asked before the play is handed over, so that the stream holds back what the server
        // asks for meanwhile and the play is not mixed behind the whole buffer. Not while
        // recording: the tap has the mix as first given.
        if (outputActive_ && !tapInstalled_ && task.kind == Task::Kind::play)
            output_->remix([this](int frames) { return takeBack(frames); }, AudioOutput::RemixFrom::nextTaken);
        if (task.kind == Task::Kind::play) {
            mixer_.play(*buffer, task.volume, task.pan, task.variation, task.playedAt);
            noteSound(*buffer, task.variation);
        } else {
            mixer_.startLoop(*buffer, task.volume);
            loopPlaying_ = true;
        }
        activateOutput();
        break;
    }
    case Task::Kind::preload:
        bufferFor(*task.entry);
        break;
    case Task::Kind::stopLoop:
        mixer_.stopLoop();
        if (loopPlaying_) {
            loopPlaying_ = false;
            quietFrom_ = std::max(quietFrom_, clock_.uptime() + kLoopFadeSeconds);
        }
        break;
    case Task::Kind::installTap:
        attachTap(std::move(task.handler));
        break;
    case Task::Kind::removeTap:
        if (tapInstalled_) quietFrom_ = std::max(quietFrom_, clock_.uptime());
        detachTap();
        break;
    case Task::Kind::deviceLost:
    case Task::Kind::reopen: {
        if (idleClosed_) break; // closed on purpose since: the next sound opens it
        ensureRunning();
        const int attempt = task.kind == Task::Kind::deviceLost ? 1 : task.attempt;
        if (configured_ && !output_->isOpen() && attempt < kReopenAttempts) {
            Task retry = Task::make(Task::Kind::reopen);
            retry.attempt = attempt + 1;
            std::lock_guard guard(queueLock_);
            queue_->pushLater(std::chrono::steady_clock::now() + std::chrono::milliseconds(kReopenDelayMs),
                              std::move(retry));
        }
        break;
    }
    }
}

void SoundEngine::ensureRunning() {
    if (!configured_ || output_->isOpen()) return;
    const AudioOpenResult result = output_->open(kOutputBufferFrames, [this](float* out, int frames) { render(out, frames); });
    if (!result.ok) {
        logLine("audio engine failed to start: " + result.error.toStdString());
        return;
    }
    idleClosed_ = false;
    outputActive_ = true; // a fresh stream pulls
    quietFrom_ = std::max(quietFrom_, clock_.uptime()); // a fresh device gets a whole grace period
}

// The play ends at the latest when its buffer ran through at the lowest pitch variation allows.
void SoundEngine::noteSound(const SoundBuffer& buffer, double variation) {
    const double amount = variation > 0 ? std::min(variation, kLongestVariation) : 0.0;
    const double slowest = std::exp2(-amount * kPitchSpreadCents / 1200.0);
    const TimeInterval length = static_cast<TimeInterval>(buffer.samples.size()) / kEngineSampleRate / slowest;
    quietFrom_ = std::max(quietFrom_, clock_.uptime() + length);
}

std::optional<TimeInterval> SoundEngine::idleRemaining() const {
    if (!configured_ || tapInstalled_ || loopPlaying_ || !output_->isOpen()) return std::nullopt;
    return quietFrom_ + idleGrace_ - clock_.uptime();
}

std::optional<TimeInterval> SoundEngine::silenceRemaining() const {
    if (!outputActive_ || !configured_ || tapInstalled_ || loopPlaying_ || !output_->isOpen()) return std::nullopt;
    return quietFrom_ + kSilentTail - clock_.uptime();
}

void SoundEngine::activateOutput() {
    if (outputActive_ || !output_->isOpen()) return;
    output_->setActive(true);
    outputActive_ = true;
}

void SoundEngine::closeIfIdle() {
    if (const std::uint64_t skipped = mixer_.takeSkipped())
        logLine("the sound output fell more than " + std::to_string(int(kLateSoundSeconds * 1000)) + " ms behind: " +
                std::to_string(skipped) + (skipped == 1 ? " sound was" : " sounds were") + " skipped or cut short");
    if (const Mixer::Late late = mixer_.takeLate(); late.count > 0)
        logLine("the sound output fell behind: " + std::to_string(late.count) + (late.count == 1 ? " sound" : " sounds") +
                " started up to " + std::to_string(late.mostMs) + " ms late");
    // The tail counts from when each sound should have ended; one the output started late still
    // sounds then, and is not cut short.
    if (const std::optional<TimeInterval> silentLeft = silenceRemaining();
        silentLeft && *silentLeft <= 0 && !mixer_.sounding()) {
        output_->setActive(false);
        outputActive_ = false;
    }
    const std::optional<TimeInterval> left = idleRemaining();
    if (!left || *left > 0) return;
    output_->close();
    idleClosed_ = true;
}

const SoundBuffer* SoundEngine::bufferFor(Entry& entry) {
    if (!entry.buffer) {
        DecodedSound decoded = decode_(entry.path);
        if (!decoded.ok()) return nullptr;
        entry.buffer = std::make_unique<const SoundBuffer>(std::move(decoded.buffer));
    }
    return entry.buffer.get();
}

// ---- Recording tap ----

void SoundEngine::attachTap(TapHandler handler) {
    if (!configured_ || tapInstalled_ || !handler) return;
    ensureRunning(); // a recording needs the mix to run without a gap
    activateOutput();
    tapInstalled_ = true;
    // The tap copies the mix as first given, so nothing mixed may be given again: clicks then
    // go behind a short buffer rather than be placed in a long one.
    output_->setLongBufferAllowed(false);
    // The tap thread is the only reader; drop what an earlier tap left behind.
    tapSamples_.discardAll();
    tapAnchors_.discardAll();
    tapStop_.store(false);
    tapThread_ = std::thread([this, handler = std::move(handler)] { runTap(handler); });
    tapActive_.store(true, std::memory_order_release);
}

void SoundEngine::detachTap() {
    if (!tapInstalled_) return;
    tapInstalled_ = false;
    output_->setLongBufferAllowed(true);
    tapActive_.store(false, std::memory_order_release);
    tapStop_.store(true);
    tapThread_.join();
}

void SoundEngine::runTap(TapHandler handler) {
    pthread_setname_np(pthread_self(), "tocka.audiotap");
    constexpr std::size_t kBlockValues = static_cast<std::size_t>(kTapBufferFrames) * kOutputChannels;
    std::vector<float> block(kBlockValues);
    TapAnchor anchor;
    bool anchored = false;
    while (!tapStop_.load()) {
        while (!tapStop_.load() && tapSamples_.popExactly(block.data(), kBlockValues)) {
            const std::uint64_t first = tapSamples_.readCount() / kOutputChannels - kTapBufferFrames;
            TapAnchor next;
            while (tapAnchors_.peek(next) && next.tapFrame <= first) {
                anchor = next;
                anchored = true;
                tapAnchors_.pop(next);
            }
            AudioTime time;
            if (anchored) {
                const auto offset = static_cast<std::int64_t>(first - anchor.tapFrame);
                time.sampleTime = anchor.sampleTime + offset;
                time.hostTime = anchor.hostTime + static_cast<double>(offset) / kEngineSampleRate;
            }
            handler(TapBuffer{block.data(), kTapBufferFrames, kOutputChannels, kEngineSampleRate}, time);
        }
        std::this_thread::sleep_for(kTapPollInterval);
    }
}

// ---- Audio thread ----

void SoundEngine::render(float* out, int frames) {
    const auto count = static_cast<std::size_t>(frames);
    const TimeInterval now = clock_.uptime();
    mixer_.render(out, count, now);
    // Frames the output took back: what they held before, plus what the mixer placed in them.
    const std::size_t again = std::min(replay_, count);
    for (std::size_t i = 0; i < again; ++i) {
        const std::size_t slot = static_cast<std::size_t>((historyEnd_ + i) % kHistoryFrames) * kOutputChannels;
        out[2 * i] += history_[slot];
        out[2 * i + 1] += history_[slot + 1];
    }
    replay_ -= again;
    const std::size_t keep = std::min(count, kHistoryFrames);
    for (std::size_t i = count - keep; i < count; ++i) {
        const std::size_t slot = static_cast<std::size_t>((historyEnd_ + i) % kHistoryFrames) * kOutputChannels;
        history_[slot] = out[2 * i];
        history_[slot + 1] = out[2 * i + 1];
    }
    historyEnd_ += count;
    historyKept_ = std::min(kHistoryFrames - replay_, historyKept_ + count);
    const std::int64_t first = renderedFrames_;
    renderedFrames_ += frames;
    if (!tapActive_.load(std::memory_order_acquire)) return;
    const std::size_t values = count * kOutputChannels;
    // A tap that falls behind loses whole blocks, never the audio thread's time.
    if (tapSamples_.writable() < values) return;
    tapAnchors_.push({tapSamples_.writeCount() / kOutputChannels, first, now});
    tapSamples_.pushAll(out, values);
}

int SoundEngine::takeBack(int frames) {
    if (frames <= 0 || tapActive_.load(std::memory_order_acquire)) return 0;
    const std::size_t back = std::min(static_cast<std::size_t>(frames), historyKept_);
    if (back == 0) return 0;
    mixer_.holdBack(back);
    historyEnd_ -= back;
    historyKept_ -= back;
    replay_ += back;
    renderedFrames_ -= static_cast<std::int64_t>(back);
    return static_cast<int>(back);
}

} // namespace tocka
