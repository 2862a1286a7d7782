#include "app/recorder/recorder_windows.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/prefs/prefs_store.h"
#include "app/preview/preview_window.h"
#include "app/recorder/camera_bubble.h"
#include "app/recorder/new_recording_view.h"
#include "app/recorder/recorder_controller.h"
#include "app/recorder/recordings_library.h"
#include "app/recorder/recordings_view.h"
#include "app/shell/app_services.h"
#include "app/shell/window_registry.h"
#include "platform/linux/ffmpeg_camera.h"
#include "platform/linux/xdg_desktop_opener.h"

namespace tocka {

namespace RecorderWindows {

QWidget* showRecordings(AppServices& app) {
    AppServices* owner = &app;
    // Never larger than the screen: the grid scrolls in whatever room is left.
    const QSize size = WindowManager::fittedContentSize(QSize(kRecordingsWidth, kRecordingsHeight));
    return WindowManager::shared().show(
        QString::fromUtf8(kRecordingsID), QString::fromUtf8(kRecordingsTitle), size, true, [owner, size]() -> QWidget* {
            static XdgDesktopOpener desktop;
            DesktopOpener* opener = owner->desktopOpener();
            if (!opener) opener = &desktop;
            RecordingsView::Actions actions;
            actions.folder = [owner] {
                return QString::fromStdString(owner->prefsStore().prefs().recordingFolderURL().string());
            };
            actions.newRecording = [owner] { showNewRecording(*owner); };
            actions.showPreview = [](const QUrl& url) { PreviewWindow::show(url); };
            auto* view = new RecordingsView(RecordingsLibrary::shared(), *opener, std::move(actions));
            view->setMinimumSize(view->minimumSize().boundedTo(size));
            return view;
        });
}

QWidget* showNewRecording(AppServices& app) {
    AppServices* owner = &app;
    // Its controls take less than its height, so a panel shortened to fit the screen loses
    // only empty room.
    return WindowManager::shared().show(QString::fromUtf8(kNewRecordingID), QString::fromUtf8(kNewRecordingTitle),
                                        WindowManager::fittedContentSize(
                                            QSize(kNewRecordingWidth, kNewRecordingHeight)),
                                        false,
                                        [owner]() -> QWidget* {
                                            return new NewRecordingView(
                                                owner->prefsStore(), owner->screens(),
                                                NewRecordingView::forController(RecorderController::shared()));
                                        });
}

void install(AppServices& app, RecorderController& controller) {
    AppServices* owner = &app;
    // Files prepared for sharing by an earlier run are of no use any more.
    PreviewWindow::clearPreparedFiles();
    // Exports still running at a quit are cancelled (their temp files removed) before the end.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { PreviewModel::cancelAllAndWait(); });
    controller.setWindowPresenters([owner] { showNewRecording(*owner); }, [owner] { showRecordings(*owner); });
    // Goes with the application object, before the windows it may still hold.
    QPointer<CameraBubble> bubble =
        new CameraBubble([] { return std::make_unique<FFmpegCamera>(); }, QCoreApplication::instance());
    RecorderController* recorder = &controller;
    controller.setCameraBubble(
        [recorder, bubble](const RecorderController::Target& target, quint64 token) {
            if (bubble && recorder->recordingTokenCurrent(token)) bubble->show(target.screen, target.area);
        },
        [bubble] {
            if (bubble) bubble->hide();
        });
}

} // namespace RecorderWindows

} // namespace tocka
