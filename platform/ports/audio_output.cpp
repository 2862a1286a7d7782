// The port's one piece of shared code; compiled also so that the build generates the
// meta-object code of its signals.
#include "platform/ports/audio_output.h"

#include <QCoreApplication>

namespace tocka {

void AudioOutput::liveOnMainThread() {
    if (parent()) return;
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread()) moveToThread(app->thread());
}

} // namespace tocka
