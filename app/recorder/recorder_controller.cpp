/*
 * Drives one recording at a time through a state machine: a request goes from begin() to
 * startCapture() and runCapture(), which builds the recorder and ends in didStart() or
 * failStart(). While it records, the click sink and the cursor timer add samples to the log in a
 * shared Session. stop() only asks the recorder to end; its finished signal leads to
 * recorderFinished() and finish(), which write the log and report the result. Failed and finished
 * recordings alike pass through cleanup() before the state returns to idle.
 */
#include "app/recorder/recorder_controller.h"

#include <cmath>

#include <QAbstractButton>
#include <QDateTime>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include "app/click/click_pipeline.h"
#include "app/prefs/prefs_store.h"
#include "app/shell/notification_bus.h"
#include "app/stats/stats_store.h"
#include "core/foundation/log.h"

namespace tocka {

using CaptureGeometry::Point;
using CaptureGeometry::Rect;

namespace {

Rect toRect(const QRect& r) { return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }

} // namespace

std::optional<double> RecorderController::Session::movieTime() const {
    // The start time is read inside the box's callback, so the recorder pointer is not carried out
    // of it. A null recorder counts as having no first frame.
    const std::optional<double> firstFrame =
        recorder.inspect([](const ScreenRecorder* r) { return r ? r->startSeconds() : std::nullopt; });
    return CaptureGeometry::movieTime(clock->uptime(), firstFrame);
}

// Keeps the address of the clock, so the clock must outlive the controller.
RecorderController::RecorderController(const Clock& clock) : RecorderController(Services{}) {
    services_.clock = &clock;
}

RecorderController::RecorderController(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    cursorTimer_.setInterval(kCursorIntervalMs);
    // Qt's default coarse timer may be off by about 5 percent, which would space the cursor
    // samples less evenly.
    cursorTimer_.setTimerType(Qt::PreciseTimer);
    connect(&cursorTimer_, &QTimer::timeout, this, &RecorderController::sampleCursor);
}

RecorderController::~RecorderController() {
    // In idle the sink is already cleared, by cleanup() or because none was installed. The
    // session's pointer is nulled here because recorder_ is destroyed only after this body, while
    // a sink may still hold the session.
    if (services_.pipeline && state_ != State::idle) services_.pipeline->setRecorderSink({});
    session_->recorder.write(nullptr);
}

RecorderController& RecorderController::shared() {
    // Never deleted, so its destructor does not run among the static destructors at exit.
    static RecorderController* controller = new RecorderController;
    return *controller;
}

void RecorderController::useServices(Services services) { services_ = std::move(services); }

// startedAt_ is set in didStart() and reset in cleanup(), so the time keeps counting while the
// movie is being finished.
TimeInterval RecorderController::elapsed() const { return startedAt_ ? clock().uptime() - *startedAt_ : 0; }

Prefs RecorderController::currentPrefs() const { return services_.prefs ? services_.prefs->prefs() : Prefs{}; }

void RecorderController::setState(State state) {
    // Setting the same state again emits nothing. The new value is stored before the signal, so a
    // directly connected slot sees it and may itself change the state before this call returns.
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

void RecorderController::post(const char* name, const QString& moviePath) {
    if (!services_.bus) return;
    // Without a path the payload is an invalid QVariant, not an empty URL, so a listener can tell
    // the two apart.
    services_.bus->post(QString::fromUtf8(name), moviePath.isEmpty() ? QVariant() : QVariant(QUrl::fromLocalFile(moviePath)));
}

QString RecorderController::movieFileName(Date date) {
    // Rounding down keeps the name in the second the movie began: 1.9996 s gives 1999 ms, still
    // second 1, where rounding to nearest would give second 2.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(date * 1000))).toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    return QString::fromStdString(
        CaptureGeometry::movieFileName(day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second()));
}

// --- Requests -----------------------------------------------------------------------------------

void RecorderController::toggle() {
    if (state_ == State::recording) {
        stop();
        return;
    }
    if (state_ != State::idle) return;
    const QList<ScreenInfo> screens = services_.screens ? services_.screens->screens() : QList<ScreenInfo>{};
    if (screens.isEmpty()) return;
    // The first screen listed stands in when the pointer is unknown or lies on no screen.
    ScreenInfo chosen = screens.first();
    if (const std::optional<QPointF> at = services_.pointer ? services_.pointer() : std::nullopt) {
        for (const ScreenInfo& screen : screens) {
            if (QRectF(screen.frame).contains(*at)) {
                chosen = screen;
                break;
            }
        }
    }
    begin(Target{chosen, std::nullopt});
}

void RecorderController::recordArea() {
    if (state_ != State::idle) return;
    if (!services_.pickArea) return;
    // Leaving idle makes a second request do nothing while the picker is open.
    setState(State::selecting);
    QPointer<RecorderController> self(this);
    services_.pickArea([self](std::optional<Target> picked) {
        // The picker may answer after the controller is gone. The state test also drops a repeated
        // answer, since the first one has already left selecting.
        if (!self || self->state_ != State::selecting) return;
        // Both outcomes leave selecting here: a cancelled pick ends in idle, and a chosen area
        // goes on to begin() from there.
        self->setState(State::idle);
        if (picked) self->begin(*picked);
    });
}

void RecorderController::begin(const Target& target) {
    const Prefs prefs = currentPrefs();
    // Counting up before use makes the first token 1, which leaves 0 to mean no recording. It is
    // set before the camera hook runs because that hook may compare it: a camera opened for token
    // 3 is refused once token 4 is current.
    token_ = ++lastToken_;
    if (prefs.cameraBubble && showCamera_) showCamera_(target, token_);
    if (!prefs.countdown || !services_.countdown) {
        startCapture(target);
        return;
    }
    setState(State::countingDown);
    QPointer<RecorderController> self(this);
    services_.countdown(target, [self, target] {
        if (self && self->state_ == State::countingDown) self->startCapture(target);
    });
}

void RecorderController::startCapture(const Target& target) {
    // The state changes before the notification goes out, so a listener that asks finds the start
    // already under way.
    setState(State::starting);
    post(NotificationBus::recordingWillStart);
    const Prefs prefs = currentPrefs();
    const std::filesystem::path folder = prefs.recordingFolderURL();
    // A provisional path: runCapture() replaces it with the one the recorder reports after
    // starting.
    outputPath_ = QString::fromStdString((folder / movieFileName(clock().now()).toStdString()).string());
    RecordingOptions options;
    options.microphone = prefs.recordMicrophone;
    options.systemAudio = prefs.recordSystemAudio;
    options.fps = int(prefs.recordingFPS);
    options.codec = prefs.codec;
    options.outputPath = outputPath_.toStdString();
    QPointer<RecorderController> self(this);
    // The capture starts in a later turn of the event loop, so this call returns first and pending
    // events get a chance to run. The options are copied now, so a preference changed in between
    // does not affect this recording.
    QTimer::singleShot(0, this, [self, target, options] {
        if (self) self->runCapture(target, options);
    });
}

void RecorderController::runCapture(const Target& target, RecordingOptions options) {
    if (!services_.capture || !services_.audio) {
        failStart(QStringLiteral("Screen recording is not available in this session."));
        return;
    }
    if (const Availability availability = services_.capture->available(); !availability.available) {
        failStart(QString::fromStdString(RecorderError::captureFailed(availability.reason.toStdString()).message()));
        return;
    }
    // Points throughout: the recorder turns the area into the device pixels it reads.
    const QRect display = target.screen.frame;
    std::optional<QRect> area = target.area;
    // The area counts from the screen's own corner, hence the (0, 0) origin. On a 1920x1080 screen
    // an area at (1800, 1000) of 300x200 is cut to 120x80; one wholly outside becomes empty and is
    // refused below.
    if (area) *area = area->intersected(QRect(QPoint(0, 0), display.size()));
    if (area && area->isEmpty()) {
        failStart(QString::fromStdString(RecorderError::noDisplay().message()));
        return;
    }
    // Read now because options is moved into the recorder below.
    const bool microphone = options.microphone;
    auto recorder = std::make_unique<ScreenRecorder>(
        ScreenRecorder::Services{*services_.capture, *services_.audio, services_.clicks, services_.makeSink, clock()},
        target.screen, area, std::move(options));
    // Handed over before start(), so the recorder begins with the current set; later changes
    // arrive through refreshExclusions().
    recorder->updateExcludedWindows(excludedWindows());
    QPointer<RecorderController> self(this);
    // Any thread. The recorder (and every thread it runs) goes before the controller does, so
    // the controller is there to queue to; the hop to the main thread checks again.
    recorder->onStreamError = [this, self](const QString& reason) {
        QMetaObject::invokeMethod(
            this,
            [self, reason] {
                if (self) self->handleStreamError(reason);
            },
            Qt::QueuedConnection);
    };
    connect(recorder.get(), &ScreenRecorder::finished, this, &RecorderController::recorderFinished);

    const QRect local = area ? *area : QRect(QPoint(0, 0), display.size());
    // Moves the area from screen to desktop points: (100, 50) on a screen placed at (1920, 0)
    // becomes (2020, 50), the same size.
    captureFrame_ = toRect(local.translated(display.topLeft()));
    // A fresh box per recording: the last recording's sinks, if any still run, keep theirs.
    session_ = std::make_shared<Session>();
    session_->frame = captureFrame_;
    session_->screen = target.screen;
    session_->clock = &clock();
    session_->log.write(RecordingEventLog::make(0, recorder->pixelSize().width, recorder->pixelSize().height));

    // Both flags are raised before start(), so they already hold when the devices open. A failed
    // start lowers them again through cleanup().
    if (services_.setOwnRecordingActive) services_.setOwnRecordingActive(true);
    if (services_.setOwnMicrophoneActive) services_.setOwnMicrophoneActive(microphone);

    if (const std::optional<RecorderError> error = recorder->start()) {
        // The recorder is still local here, so cleanup() would not destroy it; it goes before the
        // failure is announced.
        recorder.reset();
        failStart(QString::fromStdString(error->message()));
        return;
    }
    outputPath_ = QString::fromStdString(recorder->outputPath());
    if (recorder->microphoneMissing()) {
        // A missing microphone does not fail the start: the recording goes on and only the
        // microphone flag is taken back.
        logLine("no microphone found: the recording has no voice track");
        if (services_.setOwnMicrophoneActive) services_.setOwnMicrophoneActive(false);
    }
    recorder_ = std::move(recorder);
    didStart();
}

void RecorderController::failStart(const QString& message) {
    logLine("recording did not start: " + message.toStdString());
    // Clean-up comes before idle is announced. A stateChanged slot may start a new recording at
    // once, and a clean-up after that would tear the new one down.
    cleanup();
    setState(State::idle);
    showError(Alert{QString::fromUtf8(kDidNotStartTitle), message});
}

void RecorderController::didStart() {
    // Comes first because click and cursor times are worked out from this recorder; without it
    // they would be dropped.
    session_->recorder.write(recorder_.get());
    startedAt_ = clock().uptime();
    setState(State::recording);
    if (services_.pipeline) installClickSink(*services_.pipeline);
    // Tries for a sample at once instead of one interval later. The state must already be
    // recording, or sampleCursor() returns without one.
    sampleCursor();
    cursorTimer_.start();
    post(NotificationBus::recordingStarted, outputPath_);
}

// --- Logging ------------------------------------------------------------------------------------

void RecorderController::installClickSink(ClickPipeline& pipeline) {
    // The sink holds its own reference to the box, so a press still being handled when the sink is
    // replaced writes to the recording it belongs to.
    std::shared_ptr<Session> session = session_;
    pipeline.setRecorderSink([session](DesktopPoint point, MouseButton button) { session->logPress(point, button); });
}

void RecorderController::removeClickSink(ClickPipeline& pipeline) { pipeline.setRecorderSink({}); }

void RecorderController::logClick(DesktopPoint point, MouseButton button) { session_->logPress(point, button); }

void RecorderController::Session::logPress(DesktopPoint point, MouseButton button) {
    // The box made with the controller has no clock until runCapture() fills a new one, and
    // movieTime() dereferences it.
    if (!clock) return;
    const std::optional<double> t = movieTime();
    if (!t) return;
    // The tap reports device pixels; the frame is in points.
    const QPointF inPoints = screen.pointFromPixels(QPointF(point.x, point.y));
    const std::optional<Point> at = CaptureGeometry::pressFraction(frame, Point{inPoints.x(), inPoints.y()});
    if (!at) return;
    log.modify([&](RecordingEventLog& stored) { stored.clicks.push_back(ClickSample{*t, at->x, at->y, button}); });
}

void RecorderController::sampleCursor() {
    if (state_ != State::recording || !services_.pointer) return;
    const std::optional<double> t = session_->movieTime();
    if (!t) return;
    const std::optional<QPointF> pointer = services_.pointer();
    if (!pointer) return;
    // Unlike a press, a pointer outside the frame is not dropped: pointerFraction() returns a
    // point in every case, so the path has no gap there.
    const Point at = CaptureGeometry::pointerFraction(session_->frame, Point{pointer->x(), pointer->y()});
    session_->log.modify([&](RecordingEventLog& log) { log.cursor.push_back(CursorSample{*t, at.x, at.y}); });
}

// cleanup() keeps the session, so the last log stays readable until runCapture() makes the next
// one.
RecordingEventLog RecorderController::currentLog() const { return session_->log.read(); }

// --- Stopping -----------------------------------------------------------------------------------

void RecorderController::stop() {
    if (state_ != State::recording || !recorder_) return;
    // Must come before recorder_->stop(), because recorderFinished() ignores a result that arrives
    // in any other state.
    setState(State::finishing);
    if (services_.pipeline) removeClickSink(*services_.pipeline);
    cursorTimer_.stop();
    recorder_->stop();
}

void RecorderController::handleStreamError(const QString& reason) {
    // The error is queued from another thread, so it can arrive after the user has stopped; then
    // it is ignored. Otherwise the ordinary stop runs and what was captured can still be finished.
    if (state_ != State::recording) return;
    logLine("capture stream stopped: " + reason.toStdString());
    stop();
}

void RecorderController::recorderFinished(const RecordingOutcome& outcome) {
    if (state_ != State::finishing) return;
    // The result holds either an error or the movie's duration. On an error no log is written and
    // nothing is added to the statistics.
    if (const auto* error = std::get_if<RecorderError>(&outcome.result)) {
        logLine("recording could not be finished: " + error->message());
        cleanup();
        setState(State::idle);
        showError(Alert{QString::fromUtf8(kStoppedEarlyTitle), QString::fromStdString(error->message())});
        return;
    }
    finish(std::get<double>(outcome.result), outcome);
}

void RecorderController::finish(double duration, const RecordingOutcome& outcome) {
    // The movie may have moved while recording. Its final path is taken first, since the log file,
    // the notification and the preview all use it.
    if (!outcome.path.empty()) outputPath_ = QString::fromStdString(outcome.path);
    const RecordingEventLog log = CaptureGeometry::finalLog(session_->log.read(), duration);
    // Stored back so that currentLog() answers the same log as the one written beside the movie.
    session_->log.write(log);
    RecordingEventLog::writeSidecar(log, outputPath_.toStdString());
    if (services_.stats) services_.stats->addRecording(duration);
    cleanup();
    setState(State::idle);
    if (services_.reloadLibrary) services_.reloadLibrary();
    post(NotificationBus::recordingSaved, outputPath_);
    const QString where = savedWhereText(outputPath_, outcome.relocation);
    // A recording that ended early gets one alert, which also carries any note about a new place.
    // A complete movie gets an alert only if it moved.
    if (outcome.endedEarly) {
        const QString reason = QString::fromStdString(outcome.earlyReason);
        showError(Alert{QString::fromUtf8(kStoppedEarlyTitle),
                        (reason.isEmpty() ? QStringLiteral("The movie could not be written to the end.") : reason) +
                            QStringLiteral("\n\nWhat was recorded until then is saved in ") + outputPath_ +
                            (where.isEmpty() ? QString() : QStringLiteral("\n\n") + where)});
    } else if (!where.isEmpty()) {
        showError(Alert{QString::fromUtf8(kSavedElsewhereTitle), where});
    }
    if (!quitting_ && services_.showPreview) services_.showPreview(outputPath_);
}

QString RecorderController::savedWhereText(const QString& moviePath, MovieRelocation relocation) {
    const QString folder = QString::fromStdString(std::filesystem::path(moviePath.toStdString()).parent_path().string());
    // With no default case, a compiler can warn when a new relocation is left out; the return
    // after the switch covers a value outside the enumeration.
    switch (relocation) {
    case MovieRelocation::none: return {};
    case MovieRelocation::folderRenamed: return QStringLiteral("Saved to %1 (the folder was renamed)").arg(folder);
    case MovieRelocation::fileRenamed: return QStringLiteral("Saved as %1 (the movie was renamed)").arg(moviePath);
    case MovieRelocation::putBack:
        return QStringLiteral("Saved to %1 (the folder was removed during the recording and made again)").arg(folder);
    }
    return {};
}

// Also runs after a failed start and after stop(), so each step must tolerate work never begun or
// already undone. The state is still the old one when recordingEnded is posted, and for a finished
// movie that comes before recordingSaved.
void RecorderController::cleanup() {
    if (services_.pipeline) removeClickSink(*services_.pipeline);
    cursorTimer_.stop();
    if (hideCamera_ && token_ != 0) hideCamera_();
    token_ = 0;
    // Nulled before the recorder is destroyed, so a press arriving late finds no recorder instead
    // of a dangling pointer.
    session_->recorder.write(nullptr);
    recorder_.reset();
    startedAt_.reset();
    if (services_.setOwnRecordingActive) services_.setOwnRecordingActive(false);
    if (services_.setOwnMicrophoneActive) services_.setOwnMicrophoneActive(false);
    post(NotificationBus::recordingEnded);
}

void RecorderController::showError(const Alert& alert) {
    if (services_.showAlert) {
        services_.showAlert(alert);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Warning, alert.title, alert.title, QMessageBox::Ok);
    // Messages can contain file paths, and Qt could otherwise take characters such as < in them
    // for markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(alert.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(alert.title);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->setAccessibleName(QStringLiteral("OK"));
    // show() returns at once, unlike exec(), so the caller is not held up; the box deletes itself
    // when closed.
    box->show();
    box->raise();
    box->activateWindow();
}

bool RecorderController::finishBeforeQuit(int timeoutMs) {
    // Set before stopping, so that finish() opens no preview during the quit.
    quitting_ = true;
    if (state_ == State::recording) stop();
    // An open picker or a running countdown is not waited for: the answer is false at once.
    if (state_ != State::finishing && state_ != State::starting) return state_ == State::idle;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Follows a start to its end: when starting turns into recording the slot stops it, and when
    // finishing turns into idle the loop quits. A failed start goes straight to idle and quits the
    // loop too.
    const QMetaObject::Connection done = connect(this, &RecorderController::stateChanged, &loop, [this, &loop] {
        if (state_ == State::recording) stop();
        if (state_ == State::idle) loop.quit();
    });
    deadline.start(timeoutMs);
    loop.exec();
    disconnect(done);
    if (state_ != State::idle) logLine("the recording could not be finished before quitting");
    return state_ == State::idle;
}

// --- Windows left out ---------------------------------------------------------------------------

std::set<quint64>& captureExcludedWindowNumbers() {
    // Built on the first call, so it is ready even for code that runs during static
    // initialisation.
    static std::set<quint64> numbers;
    return numbers;
}

std::set<quint64>& RecorderController::excludedWindowNumbers() { return captureExcludedWindowNumbers(); }

std::vector<quint64> RecorderController::excludedWindows() {
    const std::set<quint64>& numbers = captureExcludedWindowNumbers();
    return {numbers.begin(), numbers.end()};
}

void RecorderController::refreshExclusions() {
    // Nothing is lost outside a recording, because runCapture() reads the whole set again at the
    // next start.
    if (state_ != State::recording || !recorder_) return;
    recorder_->updateExcludedWindows(excludedWindows());
}

std::vector<quint64> RecorderController::appliedExclusions() const {
    return recorder_ ? recorder_->excludedWindows() : std::vector<quint64>{};
}

// --- Capture availability ----------------------------------------------------------------------

Availability RecorderController::captureAvailability() const {
    if (!services_.capture) return Availability::no(QStringLiteral("This session has no screen capture."));
    return services_.capture->available();
}

QString RecorderController::unavailableNote(const Availability& availability) {
    if (availability.available) return {};
    return QString::fromStdString(RecorderError::unavailableNote(availability.reason.toStdString()));
}

// --- Hooks --------------------------------------------------------------------------------------

void RecorderController::setWindowPresenters(std::function<void()> showNewRecording,
                                             std::function<void()> showRecordings) {
    showNewRecording_ = std::move(showNewRecording);
    showRecordings_ = std::move(showRecordings);
}

void RecorderController::showNewRecording() {
    // The fallback is toggle(), so without a panel this also stops a recording that is running.
    if (showNewRecording_) showNewRecording_();
    else toggle();
}

void RecorderController::showRecordings() {
    if (showRecordings_) showRecordings_();
}

void RecorderController::setCameraBubble(std::function<void(const Target&, quint64)> show, std::function<void()> hide) {
    showCamera_ = std::move(show);
    hideCamera_ = std::move(hide);
}

} // namespace tocka
