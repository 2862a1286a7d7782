#pragma once
// The settings page of the screen recorder: which audio a recording takes, the countdown, the
// camera bubble, frame rate and video format; the export defaults of auto zoom and GIFs; and the
// folder recordings are saved to. Every control writes straight into the preferences.

#include <QWidget>

#include "app/settings/controls/binding.h"
#include "app/settings/pane_context.h"
#include "core/prefs/prefs.h"

class QLabel;
class QPushButton;

namespace tocka {

class ChoicePicker;

class RecordingPane : public QWidget {
    Q_OBJECT
public:
    explicit RecordingPane(PaneContext& context, QWidget* parent = nullptr);

    // The auto-zoom picker, a pop-up of "Off", "Zoom into clicks" and "Follow the cursor", shared
    // by this pane and the recording preview.
    static ChoicePicker* zoomModeRow(const QString& label, Binding<ZoomMode> binding);

    // The folder dialog; replaceable so tests can answer it. Returns the chosen folder, or an
    // empty text when cancelled.
    std::function<QString(QWidget* parent)> askFolder;

    void chooseFolder();
    void resetFolder();

    // The note saying that recording cannot run here and why; empty when it can.
    QString unavailableNote() const { return unavailableNote_; }

private:
    void refreshFolder();

    PaneContext& context_;
    QLabel* folder_ = nullptr;
    QPushButton* reset_ = nullptr;
    QString unavailableNote_;
};

} // namespace tocka
