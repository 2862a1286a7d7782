/*
 * Mixes the click voices and the loop into stereo blocks. The producer calls only push commands
 * into the ring; render pops them, places each play in time, and lets apply turn it into voice or
 * loop state before anything is mixed. Voices, loop, random state and lag belong to the rendering
 * side alone, while the ring and the atomics are what both sides touch. A voice is free when its
 * buffer is null, and the loop when it is idle.
 */
#include "core/sound/mixer.h"

#include <algorithm>
#include <cmath>

namespace tocka {

namespace {

// Moves the caller's x on at each call, so one seed gives four different state words; xoshiro must
// not start with all of them zero.
std::uint64_t splitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must lie between 1 and 63: with 0 the right shift would be by 64 bits, which is undefined.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

constexpr double kTwoToMinus53 = 1.0 / 9007199254740992.0;

} // namespace

MixerRandom::MixerRandom(std::uint64_t seed) {
    for (auto& word : state_) word = splitMix64(seed);
}

// The result comes from the state before the update. Each step below reads words that earlier
// steps changed, so reordering them changes the sequence a seed gives.
std::uint64_t MixerRandom::next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

Variation drawVariation(MixerRandom& random, double amount) {
    // The negated test also catches NaN. Nothing is drawn here, so plays without variation leave
    // the random sequence where it was.
    if (!(amount > 0)) return {};
    // u1 uniform in [-1, 1), u2 uniform in [-1, 0).
    const double u1 = 2.0 * static_cast<double>(random.next53()) * kTwoToMinus53 - 1.0;
    const double u2 = static_cast<double>(random.next53()) * kTwoToMinus53 - 1.0;
    return {u1 * amount * kPitchSpreadCents, u2 * amount * kLevelSpreadDecibels};
}

StereoGains panGains(double pan) {
    // std::clamp would let NaN through, so it becomes the centre first. A pan of 0.25 then gives
    // left 0.75 and right 1.
    if (std::isnan(pan)) pan = 0;
    pan = std::clamp(pan, -1.0, 1.0);
    return {static_cast<float>(std::min(1.0, 1.0 - pan)), static_cast<float>(std::min(1.0, 1.0 + pan))};
}

Mixer::Mixer(std::uint64_t seed, std::size_t commandCapacity)
    : commands_(commandCapacity), random_(seed) {}

bool Mixer::play(const SoundBuffer& buffer, double volume, double pan, double variation, double playedAt) {
    return commands_.push({Command::Kind::play, &buffer, volume, pan, variation, playedAt});
}

bool Mixer::startLoop(const SoundBuffer& buffer, double volume) {
    return commands_.push({Command::Kind::startLoop, &buffer, volume, 0, 0});
}

bool Mixer::stopLoop() { return commands_.push({Command::Kind::stopLoop, nullptr, 0, 0, 0}); }

void Mixer::apply(const Command& command, std::size_t delay, double passed) {
    switch (command.kind) {
    case Command::Kind::play: {
        const Variation v = drawVariation(random_, command.variation);
        // 1200 cents are an octave, so +90 cents give a rate of about 1.053.
        const auto rate = static_cast<float>(std::exp2(v.cents / 1200.0));
        // Whole output frames are left out, so that at rate 1 the samples still pass unchanged.
        const double position = static_cast<double>(std::llround(passed * kEngineSampleRate)) * rate;
        // Leaves before a voice is taken, so a play that is already over neither cuts off a
        // sounding voice nor advances the rotation. Its variation has been drawn all the same.
        if (passed > 0 && !(position < static_cast<double>(command.buffer->samples.size()))) break; // over already
        Voice& voice = voices_[nextVoice_];
        nextVoice_ = (nextVoice_ + 1) % voices_.size();
        voice.buffer = command.buffer;
        voice.position = position;
        voice.delay = delay;
        // The voice's previous sound may still have held frames; the new one must not wait for
        // them.
        voice.hold = 0;
        voice.rate = rate;
        voice.pan = static_cast<float>(command.pan);
        voice.outputVolume = static_cast<float>(command.volume * std::pow(10.0, v.decibels / 20.0));
        break;
    }
    case Command::Kind::startLoop:
        loopVoice_ = {};
        loopVoice_.buffer = command.buffer;
        loopVoice_.outputVolume = static_cast<float>(command.volume);
        // An empty buffer leaves the loop idle, because renderLoop reads a sample before it checks
        // for the wrap.
        loopVoice_.state = command.buffer && !command.buffer->samples.empty() ? LoopState::playing : LoopState::idle;
        break;
    case Command::Kind::stopLoop:
        // A second stop during a fade must not start it over from the volume already lowered.
        if (loopVoice_.state != LoopState::playing) break;
        loopVoice_.state = LoopState::fading;
        loopVoice_.fadeStartVolume = loopVoice_.outputVolume;
        loopVoice_.fadeElapsed = 0;
        break;
    }
}

std::size_t Mixer::longestWait() const {
    std::size_t longest = 0;
    for (const Voice& v : voices_)
        if (v.buffer) longest = std::max(longest, v.delay);
    return longest;
}

// Holds add up over repeated calls. A voice that has already ended is left out, so it is not
// revived.
void Mixer::holdBack(std::size_t frames) {
    for (Voice& v : voices_)
        if (v.buffer) v.hold += frames;
    if (loopVoice_.state != LoopState::idle) loopVoice_.hold += frames;
}

void Mixer::render(float* stereoOut, std::size_t frames, double now) {
    // The first play of a block starts at once, as late as it waited; the others asked for by
    // then follow at the same lateness, which holds for them while any play still waits, so they
    // keep their spacing and order. A play asked for after that block was rendered came once the
    // output had caught up: it starts with the last waiting play (keeping the order), so a stall
    // never makes prompt plays wait in turn. A play that waited past the bound starts where it
    // would be by now had it started in time.
    std::size_t waiting = longestWait();
    bool placed = waiting > 0;
    Command command;
    while (commands_.pop(command)) {
        if (command.kind != Command::Kind::play) {
            // Loop commands take effect at the start of the block, even when plays popped before
            // them were given a delay.
            apply(command);
            continue;
        }
        const double waited = now - command.playedAt;
        if (waited > kLateSoundSeconds) {
            skipped_.fetch_add(1, std::memory_order_relaxed);
            // Does not set the lag, so a play this old cannot push back the others in the block.
            apply(command, 0, waited);
            continue;
        }
        if (!placed) {
            lag_ = waited;
            lagSince_ = now;
            placed = true;
        }
        std::size_t delay = waiting;
        double lateness = waited + static_cast<double>(delay) / kEngineSampleRate;
        if (command.playedAt <= lagSince_) {
            // With a first play asked for at 1.00 and rendered at 1.10, the lag is 0.10; a second
            // asked for at 1.03 starts 0.03 s into the block, at frame 1440.
            const double start = command.playedAt + lag_ - now;
            delay = start > 0 ? static_cast<std::size_t>(std::llround(start * kEngineSampleRate)) : 0;
            lateness = lag_;
        }
        if (lateness > kLateNoticeSeconds) {
            late_.fetch_add(1, std::memory_order_relaxed);
            const int ms = static_cast<int>(std::lround(lateness * 1000));
            if (ms > lateMostMs_.load(std::memory_order_relaxed)) lateMostMs_.store(ms, std::memory_order_relaxed);
        }
        apply(command, delay);
        // Later plays that take the default delay must not start before this one.
        waiting = std::max(waiting, delay);
    }

    std::fill_n(stereoOut, frames * kOutputChannels, 0.0f);
    for (Voice& voice : voices_) {
        if (voice.buffer) renderVoice(voice, stereoOut, frames);
    }
    renderLoop(stereoOut, frames);
    const bool voiceLeft = std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.buffer != nullptr; });
    // Stored after mixing, so sounds that ended in this block no longer count. The release pairs
    // with the acquire in sounding().
    sounding_.store(voiceLeft || loopVoice_.state != LoopState::idle, std::memory_order_release);
}

void Mixer::renderVoice(Voice& voice, float* out, std::size_t frames) {
    const float* samples = voice.buffer->samples.data();
    const std::size_t length = voice.buffer->samples.size();
    const StereoGains pan = panGains(voice.pan);
    const float left = voice.outputVolume * pan.left;
    const float right = voice.outputVolume * pan.right;
    const double rate = voice.rate;
    double position = voice.position;
    // Held frames are used up before the delay. With hold 100, delay 200 and a block of 256
    // frames, 156 frames of delay pass and 44 remain for the next block.
    const std::size_t held = std::min(voice.hold, frames);
    voice.hold -= held;
    const std::size_t silent = std::min(voice.delay, frames - held);
    voice.delay -= silent;

    for (std::size_t f = held + silent; f < frames; ++f) {
        // Tested before the read, so an empty buffer frees the voice without touching a sample.
        if (!(position < static_cast<double>(length))) {
            voice.buffer = nullptr;
            break;
        }
        // Linear interpolation between the two neighbouring source frames; past the last frame
        // the sound fades to zero. At rate 1 the fraction stays 0 and samples pass unchanged.
        const std::size_t i = static_cast<std::size_t>(position);
        const float fraction = static_cast<float>(position - static_cast<double>(i));
        const float a = samples[i];
        const float b = i + 1 < length ? samples[i + 1] : 0.0f;
        const float x = fraction == 0.0f ? a : a + (b - a) * fraction;
        out[2 * f] += x * left;
        out[2 * f + 1] += x * right;
        position += rate;
    }
    voice.position = position;
    // Frees a sound that ended exactly with the block, so sounding_ does not stay set for another
    // one.
    if (voice.buffer && !(position < static_cast<double>(length))) voice.buffer = nullptr;
}

void Mixer::renderLoop(float* out, std::size_t frames) {
    LoopVoice& loop = loopVoice_;
    if (loop.state == LoopState::idle) return;
    const float* samples = loop.buffer->samples.data();
    const std::size_t length = loop.buffer->samples.size();
    // 384 frames times 6 steps make 2304 frames.
    constexpr std::size_t fadeEnd = kLoopFadeStepFrames * kLoopFadeSteps;
    const std::size_t held = std::min(loop.hold, frames);
    loop.hold -= held;

    for (std::size_t f = held; f < frames; ++f) {
        float volume = loop.outputVolume;
        if (loop.state == LoopState::fading) {
            if (loop.fadeElapsed >= fadeEnd) {
                loop = {};
                return;
            }
            // Each step is worked out from the volume at the start of the fade, so rounding does
            // not build up. Frame 800 falls in step 2 and plays at 4/6 of that volume; the last
            // step plays at 1/6.
            const std::size_t step = loop.fadeElapsed / kLoopFadeStepFrames;
            volume = step == 0 ? loop.fadeStartVolume
                               : static_cast<float>(kLoopFadeSteps - static_cast<int>(step)) *
                                     loop.fadeStartVolume / static_cast<float>(kLoopFadeSteps);
            loop.outputVolume = volume;
            ++loop.fadeElapsed;
        }
        const float x = samples[loop.position] * volume;
        out[2 * f] += x;
        out[2 * f + 1] += x;
        if (++loop.position == length) loop.position = 0;
    }
    if (loop.state == LoopState::fading && loop.fadeElapsed >= fadeEnd) loop = {};
}

} // namespace tocka
