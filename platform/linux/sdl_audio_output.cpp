/*
 * Plays sound by letting SDL's audio thread pull frames from a render callback, and reports when
 * the open device disappears. SDL audio is initialised on first need, by available() or open(),
 * and stays up until destruction. A mutex serialises the control calls, while the audio callback
 * and the event watcher do without it and the watcher reads only atomics. A loss travels from the
 * watcher through a queued call to the main thread, which closes the device and emits
 * deviceLost().
 */
#include "platform/linux/sdl_audio_output.h"

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <SDL.h>

namespace tocka {

SdlAudioOutput::SdlAudioOutput(QObject* parent) : AudioOutput(parent) {
    liveOnMainThread();
}

SdlAudioOutput::~SdlAudioOutput() {
    {
        std::lock_guard guard(lock_);
        closeLocked();
    }
    if (initialised_) {
        SDL_DelEventWatch(&SdlAudioOutput::watchEvents, this);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

// Call with lock_ held. A failure leaves initialised_ false, so the next call tries again.
bool SdlAudioOutput::ensureInitialised(QString* error) {
    if (initialised_) return true;
    // SDL must leave SIGINT and SIGTERM to the application.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "tocka");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *error = QString::fromUtf8(SDL_GetError());
        return false;
    }
    // Nobody reads SDL's event queue: keep device arrivals out of it, and only watch removals.
    SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
    // Removes arrivals queued during initialisation, before they were set to be ignored.
    SDL_FlushEvent(SDL_AUDIODEVICEADDED);
    SDL_AddEventWatch(&SdlAudioOutput::watchEvents, this);
    initialised_ = true;
    return true;
}

Availability SdlAudioOutput::available() const {
    std::lock_guard guard(lock_);
    QString error;
    if (!const_cast<SdlAudioOutput*>(this)->ensureInitialised(&error))
        return Availability::no(QStringLiteral("No sound output is available: %1").arg(error));
    return Availability::yes();
}

AudioOpenResult SdlAudioOutput::open(int bufferFrames, Render render) {
    std::lock_guard guard(lock_);
    closeLocked();
    QString error;
    if (!ensureInitialised(&error)) return AudioOpenResult::failed(error);

    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = kChannels;
    // Clamped before narrowing to 16 bits: a request for 0 becomes 16, and 100000 becomes 8192.
    wanted.samples = static_cast<Uint16>(std::clamp(bufferFrames, 16, 8192));
    wanted.callback = &SdlAudioOutput::fill;
    wanted.userdata = this;
    SDL_AudioSpec granted{};
    // The callback cannot run before the device is unpaused below.
    render_ = std::move(render);
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &granted, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) {
        render_ = nullptr;
        return AudioOpenResult::failed(QString::fromUtf8(SDL_GetError()));
    }
    granted_.store(granted.samples);
    // Raised before the new id is published, so a watcher that matches this id also reads this
    // opening's generation.
    generation_.fetch_add(1);
    device_.store(id);
    SDL_PauseAudioDevice(id, 0);
    return AudioOpenResult::opened();
}

void SdlAudioOutput::close() {
    std::lock_guard guard(lock_);
    closeLocked();
}

void SdlAudioOutput::closeLocked() {
    // The id is zeroed first, so a removal noticed during the close no longer matches. render_ may
    // be cleared only after the close, because fill() reads it without a lock.
    if (const SDL_AudioDeviceID id = device_.exchange(0)) SDL_CloseAudioDevice(id); // joins SDL's audio thread
    render_ = nullptr;
}

bool SdlAudioOutput::isOpen() const {
    std::lock_guard guard(lock_);
    const SDL_AudioDeviceID id = device_.load();
    return id != 0 && SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING;
}

void SdlAudioOutput::fill(void* self, std::uint8_t* stream, int bytes) {
    auto* output = static_cast<SdlAudioOutput*>(self);
    // A stereo float frame takes 8 bytes, so 4096 bytes are 512 frames.
    const int frames = bytes / static_cast<int>(sizeof(float) * kChannels);
    if (output->render_)
        output->render_(reinterpret_cast<float*>(stream), frames);
    else
        std::memset(stream, 0, static_cast<std::size_t>(bytes));
}

int SdlAudioOutput::watchEvents(void* self, SDL_Event* event) {
    // Runs on whichever SDL thread noticed the loss; only hands over to the main thread.
    if (event->type != SDL_AUDIODEVICEREMOVED || event->adevice.iscapture) return 0;
    auto* output = static_cast<SdlAudioOutput*>(self);
    if (event->adevice.which != output->device_.load()) return 0;
    const std::uint64_t generation = output->generation_.load();
    // Taking lock_ here could deadlock with closeLocked(), which waits for the audio thread while
    // the lock is held. The generation lets handleLoss() spot a reopening that came before the
    // queued call.
    QMetaObject::invokeMethod(output, [output, generation] { output->handleLoss(generation); }, Qt::QueuedConnection);
    return 0;
}

void SdlAudioOutput::handleLoss(std::uint64_t generation) {
    {
        std::lock_guard guard(lock_);
        if (generation != generation_.load() || device_.load() == 0) return; // already reopened or closed
        closeLocked();
    }
    SDL_FlushEvent(SDL_AUDIODEVICEREMOVED);
    // Emitted after the lock is released, so a directly connected slot can call open() again;
    // lock_ is not recursive.
    emit deviceLost();
}

} // namespace tocka
