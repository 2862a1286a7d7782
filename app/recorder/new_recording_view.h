#pragma once
// The new-recording panel's content: the four recording options (stored in the preferences at
// once), a choice of display when there is more than one, and two start buttons, one for the
// whole chosen display and one for an area dragged on screen. Both close the panel first and
// hand over to the recorder; the panel records nothing itself. Main thread only.

#include <functional>

#include <QList>
#include <QWidget>

#include "app/recorder/recorder_controller.h"
#include "platform/ports/screens.h"

class QPushButton;

namespace tocka {

class ChoicePicker;
class PrefsStore;

class NewRecordingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    // What the start buttons reach.
    struct Recorder {
        std::function<bool()> idle;         // whether a new recording may start
        std::function<void()> recordArea;   // lets the user drag an area, then records it
        std::function<void(const RecorderController::Target&)> begin; // records a display
        std::function<void()> closePanel;   // closes the window the panel sits in
        // Whether the screen capture can run here; empty: it can.
        std::function<Availability()> available;
        std::function<Availability()> microphone; // whether there is a microphone; empty: not asked
    };
    // The recorder controller's operations, closing the panel through the window registry.
    static Recorder forController(RecorderController& controller);

    NewRecordingView(PrefsStore& store, Screens& screens, Recorder recorder, QWidget* parent = nullptr);

    int screenIndex() const { return screenIndex_; }
    // The display list as the panel last drew it.
    const QList<ScreenInfo>& displays() const { return displays_; }
    // The note saying why nothing can be recorded here; empty when recording can run.
    QString unavailableNote() const { return unavailableNote_; }

    void startAreaRecording();
    void startFullScreenRecording();

protected:
    // Return (and Enter) start the full-screen recording, wherever the focus is in the panel.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refreshDisplays();

    Screens& screens_;
    Recorder recorder_;
    int screenIndex_ = 0;
    QList<ScreenInfo> displays_;
    QString unavailableNote_;
    QWidget* displayRow_ = nullptr;
    ChoicePicker* displayPicker_ = nullptr;
};

} // namespace tocka
