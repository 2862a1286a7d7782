#pragma once
// The one object that runs screen recordings. It turns a request (record the screen under the
// pointer, record an area, record a given screen) into the camera-bubble step, the countdown and
// a running ScreenRecorder; while the capture runs it logs every press and the pointer's path;
// on stop it finishes the movie, writes the click log beside it, counts the recording in the
// statistics, refreshes the recordings library, announces the saved file and opens it.
//
// States: idle -> (selecting ->) (countingDown ->) starting -> recording -> finishing -> idle.
// Requests that do not fit the state are ignored: a pick, a countdown, a start or a finish in
// progress is never interrupted. A failed start ends in one "Recording did not start" alert; a
// recording that fails after its capture ran is titled "Recording stopped early", and when the
// movie survived the alert says where it is.
//
// Main thread only, except logClick (the click pipeline's tap thread), which touches nothing but
// the session box it was installed with.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTimer>

#include "app/recorder/screen_recorder.h"
#include "core/click/pipeline_snapshot.h"
#include "core/click/rhythm_shortcuts.h"
#include "core/foundation/clock.h"
#include "core/foundation/locked.h"
#include "core/recorder/capture_geometry.h"
#include "core/recorder/recording_event_log.h"
#include "platform/ports/availability.h"
#include "platform/ports/screens.h"

namespace tocka {

class AppServices;
class ClickPipeline;
class NotificationBus;
class PrefsStore;
class StatsStore;

// The windows (X window ids) that must never appear in a recording, empty at first. A tool adds
// its window's id when the window shows and removes it when the window closes, then calls
// RecorderController::refreshExclusions(). Main thread.
std::set<quint64>& captureExcludedWindowNumbers();

class RecorderController : public QObject {
    Q_OBJECT
public:
    enum class State { idle, selecting, countingDown, starting, recording, finishing };

    // The pointer is sampled this often while a recording runs.
    static constexpr int kCursorIntervalMs = 33;
    // How long quitting waits for a running recording to be finished.
    static constexpr int kQuitFinishMs = 10'000;

    static constexpr const char* kDidNotStartTitle = "Recording did not start";
    static constexpr const char* kStoppedEarlyTitle = "Recording stopped early";
    // A movie saved somewhere else than where it began: its folder was renamed or removed.
    static constexpr const char* kSavedElsewhereTitle = "Recording saved";

    // A screen and, for an area recording, the area in the screen's own points (top-left origin).
    struct Target {
        ScreenInfo screen;
        std::optional<QRect> area;
    };

    struct Alert {
        QString title;
        QString message;
    };

    // What the controller works with. Every member may be missing: a missing capture makes every
    // start fail with a reason, missing reporters are skipped.
    struct Services {
        PrefsStore* prefs = nullptr;     // none: the default preferences
        ScreenCapture* capture = nullptr;
        AudioCapture* audio = nullptr;
        ClickSoundTap clicks;
        ScreenRecorder::SinkFactory makeSink; // empty: the movie file itself
        Screens* screens = nullptr;
        // The pointer in points of the desktop (QCursor::pos()); none when it cannot be read.
        std::function<std::optional<QPointF>()> pointer;
        ClickPipeline* pipeline = nullptr;
        StatsStore* stats = nullptr;
        NotificationBus* bus = nullptr;
        std::function<void()> reloadLibrary;
        std::function<void(bool active)> setOwnRecordingActive;
        std::function<void(bool active)> setOwnMicrophoneActive;
        std::function<void(const QString& moviePath)> showPreview;
        std::function<void(const Alert& alert)> showAlert; // empty: a message box
        // The area picker: calls back once with a screen and area, or none when cancelled.
        std::function<void(std::function<void(std::optional<Target>)>)> pickArea;
        // The countdown: calls back once when it is over and its window is gone.
        std::function<void(const Target&, std::function<void()>)> countdown;
        const Clock* clock = nullptr; // none: the system clock
    };

    // A controller that can record nothing (every start fails with a reason) until
    // useServices(); the clock times its elapsed() and its logs.
    explicit RecorderController(const Clock& clock = Clock::system());
    explicit RecorderController(Services services, QObject* parent = nullptr);
    ~RecorderController() override;

    // The one controller, created on first use.
    static RecorderController& shared();
    // The desktop's services around the app controller (screen capture, audio, pointer, windows).
    static Services desktopServices(AppServices& app);
    void useServices(Services services);

    State state() const { return state_; }
    // Seconds since the capture began; 0 when none runs.
    TimeInterval elapsed() const;

    // Idle: records the whole screen under the pointer (the primary one when the pointer is on
    // none). Recording: stop(). Otherwise nothing.
    void toggle();
    // Idle only: the area picker, then a recording of the chosen area.
    void recordArea();
    // Idle only: the camera-bubble step, the countdown and the start for a screen and an optional
    // area. The caller checks the state.
    void begin(const Target& target);
    // Recording only: stops and finishes.
    void stop();
    void showError(const Alert& alert);

    // Quitting: stops a running recording and waits, running the event loop, until it is
    // finished (movie, log, statistics) or `timeoutMs` passed. True when nothing is left running.
    bool finishBeforeQuit(int timeoutMs = kQuitFinishMs);

    // The movie of the current or last recording; empty before the first.
    QString outputPath() const { return outputPath_; }
    // The log of the current (or last) recording, as logged so far.
    RecordingEventLog currentLog() const;
    // The recorded rectangle in points of the desktop (what windows use).
    CaptureGeometry::Rect captureFrame() const { return captureFrame_; }

    // The windows another part of the app provides. "Record Screen…" shows the new-recording
    // panel (without one it records the screen under the pointer); "Recordings…" shows the
    // recordings window.
    void setWindowPresenters(std::function<void()> showNewRecording, std::function<void()> showRecordings);
    void showNewRecording();
    void showRecordings();
    bool canShowRecordings() const { return bool(showRecordings_); }

    // The camera bubble's hook: `show` runs when a recording with the bubble on begins, with the
    // target and that recording's token; `hide` at its clean-up. A camera that answers later
    // shows its bubble only while recordingTokenCurrent(token); otherwise it closes the camera.
    void setCameraBubble(std::function<void(const Target&, quint64 token)> show, std::function<void()> hide);
    bool recordingTokenCurrent(quint64 token) const { return token != 0 && token == token_; }

    // Puts logClick into the pipeline's recorder sink, or clears it.
    void installClickSink(ClickPipeline& pipeline);
    void removeClickSink(ClickPipeline& pipeline);
    // The sink's body for the current recording (main thread): a press inside the recorded area
    // after the movie's first frame is logged; anything else is dropped.
    void logClick(DesktopPoint point, MouseButton button);

    // The process-wide set of windows left out of recordings: captureExcludedWindowNumbers().
    static std::set<quint64>& excludedWindowNumbers();
    // Recording only: hands the set as it is now to the running capture. On X11 the capture
    // keeps it and answers it (appliedExclusions()), but reads the root window's pixels, where
    // every window is drawn: no window is actually left out of the movie.
    void refreshExclusions();
    // What the running capture was last given; empty when none runs.
    std::vector<quint64> appliedExclusions() const;

    // Whether the screen capture can run in this session, with the reason when it cannot.
    Availability captureAvailability() const;
    // The note the recording windows show when it cannot: "Screen recording needs an X11
    // session." and the reason. Empty when it can.
    static QString unavailableNote(const Availability& availability);

    // The file name of a movie begun at `date` (local time).
    static QString movieFileName(Date date);
    // Where a finished movie went, in words, when not simply where it began: "Saved to <folder>
    // (the folder was renamed)". Empty for a movie where it began.
    static QString savedWhereText(const QString& moviePath, MovieRelocation relocation);

signals:
    void stateChanged(tocka::RecorderController::State state);

private:
    // What the tap thread and the sampler share with the main thread for one recording.
    struct Session {
        Locked<RecordingEventLog> log;
        Locked<const ScreenRecorder*> recorder{nullptr}; // cleared before the recorder goes
        CaptureGeometry::Rect frame; // points
        ScreenInfo screen;           // the recorded screen, for the tap's device pixels
        const Clock* clock = nullptr;
        std::optional<double> movieTime() const;
        // A press: logged when it lies in the frame after the movie's first frame.
        void logPress(DesktopPoint point, MouseButton button);
    };

    const Clock& clock() const { return services_.clock ? *services_.clock : Clock::system(); }
    void setState(State state);
    void startCapture(const Target& target);
    void runCapture(const Target& target, RecordingOptions options);
    void failStart(const QString& message);
    void didStart();
    void sampleCursor();
    void recorderFinished(const RecordingOutcome& outcome);
    void finish(double duration, const RecordingOutcome& outcome);
    void cleanup();
    void handleStreamError(const QString& reason);
    void post(const char* name, const QString& moviePath = {});
    // The windows to leave out: the ids in the set.
    static std::vector<quint64> excludedWindows();
    Prefs currentPrefs() const;

    Services services_;
    State state_ = State::idle;
    std::optional<TimeInterval> startedAt_; // uptime at which the capture began
    std::unique_ptr<ScreenRecorder> recorder_;
    std::shared_ptr<Session> session_ = std::make_shared<Session>();
    CaptureGeometry::Rect captureFrame_;
    QTimer cursorTimer_;
    QString outputPath_;
    quint64 token_ = 0;
    quint64 lastToken_ = 0;
    bool quitting_ = false;
    std::function<void()> showNewRecording_;
    std::function<void()> showRecordings_;
    std::function<void(const Target&, quint64)> showCamera_;
    std::function<void()> hideCamera_;
};

} // namespace tocka
