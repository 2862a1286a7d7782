#pragma once
// The screenshot studio's page in the settings window: a hot-key recorder and "Capture now" per
// capture mode, the screen-reading row (X11 has no permission to ask for), where Save writes with
// "Choose…" and "Show", copy-on-capture, the export format, and the editor's tools. In a Wayland
// session only a card saying the studio needs an X11 session.

#include <vector>

#include <QWidget>

#include "app/tools/screenshot_studio/screenshot_capturer.h"

class QPushButton;

namespace tocka {

class ElidedLabel;
class HotKeyRecorder;
class ScreenshotStudio;

class ScreenshotStudioPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kModeLabelWidth = 190;
    static QString permissionNote() {
        return QStringLiteral("Any X11 program can read the screen; tocka reads it only when you capture.");
    }

    explicit ScreenshotStudioPane(ScreenshotStudio& tool, QWidget* parent = nullptr);

    // Hides the settings window, then captures a quarter of a second later.
    void captureNow(ScreenshotCaptureMode mode);
    void chooseSaveFolder();
    void showSaveFolder();

    ElidedLabel* folderLabel() const { return folder_; }

private:
    void refresh();

    ScreenshotStudio& tool_;
    std::vector<HotKeyRecorder*> recorders_;
    ElidedLabel* folder_ = nullptr;
};

} // namespace tocka
