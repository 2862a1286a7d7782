// The recorder controller over the desktop's real services.

#include <QCursor>

#include "app/click/click_pipeline.h"
#include "app/click/context_monitor.h"
#include "app/preview/preview_window.h"
#include "app/recorder/area_selection.h"
#include "app/recorder/countdown.h"
#include "app/recorder/recorder_controller.h"
#include "app/recorder/recordings_library.h"
#include "app/shell/app_services.h"
#include "app/shell/notification_bus.h"
#include "app/sound/sound_engine.h"
#include "app/stats/stats_store.h"
#include "platform/linux/pulse_audio_capture.h"
#include "platform/linux/x11_compositor.h"
#include "platform/linux/xcb_screen_capture.h"
#include "platform/ports/desktop_opener.h"

namespace tocka {

// The objects held in function-local statics are made by the first call and shared by later ones,
// so the area picker keeps the screens of the first `app` it was given. The remaining members are
// filled in afresh on each call.
RecorderController::Services RecorderController::desktopServices(AppServices& app) {
    // Made once and kept for the life of the process, like the controller itself.
    static auto* capture = new XcbScreenCapture;
    static auto* audio = new PulseAudioCapture;
    // Works on the same capture object that goes into services.capture, which is why `capture` has
    // to be made first.
    static auto* picker = new AreaSelectionController(app.screens(), capture, &compositorRunning);
    static auto* countdown = new CountdownController(&compositorRunning);
    // The callbacks below copy this pointer and use it long after this function has returned, so
    // the AppServices object must outlive the returned services.
    AppServices* owner = &app;

    Services services;
    services.prefs = &app.prefsStore();
    services.capture = capture;
    services.audio = audio;
    services.clicks = ClickSoundTap::of(SoundEngine::shared());
    services.screens = &app.screens();
    // Reads the position at the moment of the call; this source always has a value to give.
    services.pointer = []() -> std::optional<QPointF> { return QPointF(QCursor::pos()); };
    services.pipeline = &ClickPipeline::shared();
    services.stats = &StatsStore::shared();
    services.bus = &NotificationBus::shared();
    services.reloadLibrary = [] { RecordingsLibrary::shared().reload(); };
    services.setOwnRecordingActive = [owner](bool active) { owner->setOwnRecordingActive(active); };
    services.setOwnMicrophoneActive = [owner](bool active) { owner->contextMonitor().setOwnMicrophoneActive(ContextMonitor::MicrophoneUser::recorder, active); };
    services.showPreview = [](const QString& moviePath) { PreviewWindow::show(QUrl::fromLocalFile(moviePath)); };
    // `picker` is static, so the lambda needs no capture for it. Both branches call `done`: an
    // empty result is passed on as no target, otherwise screen and area are repacked as the
    // controller's Target.
    services.pickArea = [](std::function<void(std::optional<Target>)> done) {
        picker->begin([done = std::move(done)](std::optional<AreaSelectionController::Result> result) {
            if (!result) done(std::nullopt);
            else done(Target{result->screen, result->area});
        });
    };
    services.countdown = [](const Target& target, std::function<void()> done) {
        countdown->run(target.screen.frame, target.area, std::move(done));
    };
    return services;
}

} // namespace tocka
