/*
 * Forwards playback calls to whichever of two owned outputs opened last. current_ points at that
 * output and is null while nothing is open, in which case those calls do nothing. open() closes
 * the old output first, then tries the server and the fallback in turn, while the buffer settings
 * bypass current_.
 */
#include "platform/linux/default_audio_output.h"

#include <QCoreApplication>

#include "core/foundation/log.h"
#include "platform/linux/pulse_audio_output.h"
#include "platform/linux/sdl_audio_output.h"

namespace tocka {

DefaultAudioOutput::DefaultAudioOutput(std::unique_ptr<AudioOutput> server, std::unique_ptr<AudioOutput> fallback,
                                       QObject* parent)
    : AudioOutput(parent),
      server_(server ? std::move(server) : std::make_unique<PulseAudioOutput>()),
      fallback_(fallback ? std::move(fallback) : std::make_unique<SdlAudioOutput>()) {
    liveOnMainThread();
    for (AudioOutput* output : {server_.get(), fallback_.get()}) {
        // current_ is read when the signal arrives, so a loss reported by an output that has since
        // been closed or replaced goes no further.
        connect(output, &AudioOutput::deviceLost, this, [this, output] {
            if (output == current_.load()) emit deviceLost();
        });
    }
}

DefaultAudioOutput::~DefaultAudioOutput() { close(); }

Availability DefaultAudioOutput::available() const {
    if (const Availability server = server_->available()) return server;
    return fallback_->available();
}

AudioOpenResult DefaultAudioOutput::open(int bufferFrames, Render render) {
    close();
    // render is copied here because the fallback still needs it if the server refuses; the second
    // attempt can move it.
    const AudioOpenResult viaServer = server_->open(bufferFrames, render);
    if (viaServer.ok) {
        current_ = server_.get();
        loggedFallback_ = false;
        return viaServer;
    }
    const AudioOpenResult direct = fallback_->open(bufferFrames, std::move(render));
    // current_ is still null from the close() above, so isOpen() answers false after a double
    // failure.
    if (!direct.ok) return AudioOpenResult::failed(viaServer.error + QStringLiteral("; ") + direct.error);
    current_ = fallback_.get();
    if (!loggedFallback_) {
        loggedFallback_ = true;
        logLine("no sound server answered (" + viaServer.error.toStdString() + "); playing straight on the device");
    }
    return direct;
}

void DefaultAudioOutput::close() {
    // The pointer is cleared before the output closes, so a loss signalled during closing is not
    // passed on and a second close() does nothing.
    if (AudioOutput* output = current_.exchange(nullptr)) output->close();
}

bool DefaultAudioOutput::isOpen() const {
    AudioOutput* output = current_.load();
    return output && output->isOpen();
}

void DefaultAudioOutput::setActive(bool active) {
    if (AudioOutput* output = current_.load()) output->setActive(active);
}

// Both hear it: which of them the next open uses is not known yet.
void DefaultAudioOutput::setExtraBuffer(int frames) {
    server_->setExtraBuffer(frames);
    fallback_->setExtraBuffer(frames);
}

void DefaultAudioOutput::setLongBufferAllowed(bool allowed) {
    server_->setLongBufferAllowed(allowed);
    fallback_->setLongBufferAllowed(allowed);
}

void DefaultAudioOutput::remix(StepBack stepBack, RemixFrom from) {
    if (AudioOutput* output = current_.load()) output->remix(std::move(stepBack), from);
}

} // namespace tocka
