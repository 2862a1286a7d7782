/*
 * Decides what the pet feels, says and looks at, and where its panel stands. Clicks, scrolls and
 * pats go into the brain, updateMood() reads the resulting mood back, passes it to the view and
 * arms a timer for the next change. Pointer positions become a gaze through eyePlace(), and only
 * while a panel exists and the eyes are set to follow. The panel lives from show() to hide(),
 * while the configuration, readout, recording flag and gaze are kept here and pushed into each new
 * panel. The place is stored relative to the first screen and saved again whenever the panel
 * settles or the screens change.
 */
#include "app/pet/pet_window_controller.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QScreen>
#include <QWindow>

#include "app/pet/pet_panel.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "core/prefs/prefs.h"
#include "platform/fake/fake_pointer_motion.h"
#include "platform/fake/fake_screens.h"
#include "platform/linux/x11_panel_window.h"
#include "platform/ports/screens.h"

namespace tocka {

namespace {

constexpr const char* kPetOriginKey = "pet.origin";
constexpr const char* kPetHintPrefix = "pet.hint.";

PetClick petClickOf(MouseButton button) {
    switch (button) {
    case MouseButton::left: return PetClick::primary;
    case MouseButton::right: return PetClick::secondary;
    case MouseButton::other: return PetClick::other;
    }
    return PetClick::other;
}

// Rounds up so the timer does not fire just before the moment it waits for: 0.3405 s gives 341 ms.
// A time already past gives 0. A wait cut at the upper limit wakes early, finds the mood unchanged
// and is armed again.
int petTimerMsFor(double seconds) {
    const double clamped = std::clamp(seconds, 0.0, PetWindowController::kLongestTimerWait);
    return static_cast<int>(std::ceil(clamped * 1000));
}

PetWindowController* petSharedInstance = nullptr;

// The pointer's place in points of the desktop, from device pixels, through the screen it is on.
QPointF petPointerPoint(const QList<ScreenInfo>& screens, QPointF pixels) {
    for (const ScreenInfo& s : screens)
        if (s.pixelFrame().contains(pixels.toPoint())) return s.pointFromPixels(pixels);
    // A position on none of the screens is passed on unconverted.
    return pixels;
}

// Where the eyes look (the view's y-down offset, in whole steps) when the pointer is at `point`.
QPointF petLookAt(const PetWindowController::EyePlace& eyes, QPointF point) {
    // Worked in y-up terms, as the look is defined, then turned to the view's y-down axis.
    const PetVector v = PetGaze::offset({eyes.eye.x, -eyes.eye.y}, {point.x(), -point.y()}, eyes.reach);
    const PetVector look = PetGaze::quantizedFlipped(v);
    return {look.x, look.y};
}

} // namespace

PetConfig PetConfig::fromPrefs(const Prefs& prefs) {
    PetConfig config;
    config.companion = prefs.petCompanion;
    config.chatty = prefs.petChatty;
    switch (prefs.petSize) {
    case PetSize::small: config.size = 72; break;
    case PetSize::medium: config.size = 96; break;
    case PetSize::large: config.size = 128; break;
    }
    config.eyesFollow = prefs.petEyesFollowCursor;
    config.reacts = prefs.petReacts;
    // Anything below one minute means no doze delay at all; 5 minutes gives 300 seconds.
    config.dozeAfter = prefs.petDozeMinutes < 1 ? std::nullopt
                                                : std::optional<TimeInterval>(static_cast<double>(prefs.petDozeMinutes) * 60);
    config.alwaysOnTop = prefs.petAlwaysOnTop;
    return config;
}

PetWindowController::PetWindowController(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), brain_(services_.clock.uptime()) {
    for (QTimer* t : {&moodTimer_, &midnightTimer_, &patTimer_, &bubbleTimer_, &readoutSoon_})
        t->setSingleShot(true);
    moodTimer_.setTimerType(Qt::PreciseTimer);
    connect(&moodTimer_, &QTimer::timeout, this, &PetWindowController::moodDue);
    connect(&midnightTimer_, &QTimer::timeout, this, &PetWindowController::midnightDue);
    connect(&patTimer_, &QTimer::timeout, this, &PetWindowController::patDue);
    connect(&bubbleTimer_, &QTimer::timeout, this, &PetWindowController::bubbleDue);
    // Gathers bursts of clicks and scrolls into one readout, see refreshReadoutSoon().
    readoutSoon_.setInterval(50);
    connect(&readoutSoon_, &QTimer::timeout, this, &PetWindowController::refreshReadout);
    // Unlike the timers above this one repeats, refreshing the readout each second of a recording.
    recordingTimer_.setInterval(1000);
    connect(&recordingTimer_, &QTimer::timeout, this, &PetWindowController::refreshReadout);
    connect(&services_.motion, &PointerMotion::moved, this, &PetWindowController::pointerMoved);
    screensConnection_ = connect(&services_.screens, &Screens::changed, this, &PetWindowController::screensChanged);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &PetWindowController::saveOrigin);
}

void PetWindowController::useForShared(PetWindowController& pet) { petSharedInstance = &pet; }

PetWindowController& PetWindowController::shared() {
    if (petSharedInstance) return *petSharedInstance;
    // A run without the desktop's services (tests, headless): a pet over stand-in screens and pointer.
    static auto* screens = new FakeScreens;
    static auto* motion = new FakePointerMotion;
    static auto* pet = new PetWindowController(
        Services{DefaultsStore::shared(), *screens, *motion, Clock::system(), {}, [] { return true; }, nullptr});
    petSharedInstance = pet;
    return *pet;
}

PetWindowController::~PetWindowController() {
    // The panel is a top-level widget without a parent, so it has to be deleted here.
    if (panel_) delete panel_.data();
}

bool PetWindowController::shown() const { return panel_ != nullptr; }

std::shared_ptr<const CalendarHelper> PetWindowController::calendar() const {
    return services_.calendar ? services_.calendar : CalendarHelper::current();
}

std::string PetWindowController::todayKey() const { return calendar()->dayKey(services_.clock.now()); }

PetRect PetWindowController::screenRectOf(const QRect& r) const {
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

// Brings the panel in line with everything kept here. It is used both for a new panel and after a
// configuration change, so state set while no panel existed is not lost.
void PetWindowController::pushToPanel() {
    if (!panel_) return;
    CompanionView* view = panel_->view();
    view->setCompanion(config_.companion);
    view->setMood(mood_);
    view->setRecording(recording_);
    view->setGaze(gaze_);
    view->setReadout(readout_);
    panel_->setCompanionSize(config_.size);
}

void PetWindowController::applyConfig(const PetConfig& c) {
    // Comes before the equality test because the readout can change while the configuration itself
    // stays the same.
    if (shown()) refreshReadout(); // a preference the readout shows (volume, on/off) may have changed
    if (c == config_) return;
    const double oldSize = config_.size;
    const bool sameCompanion = c.companion == config_.companion;
    const bool aboveChanged = c.alwaysOnTop != config_.alwaysOnTop;
    config_ = c;
    brain_.reacts = c.reacts;
    brain_.dozeAfter = c.dozeAfter;
    // Turns the eyes back to the centre, since no further pointer position will move them.
    if (!c.eyesFollow) setGaze({});
    updateListening();
    if (!shown()) return;
    // updateListening() does nothing when listening simply goes on, yet a new companion or size
    // moves the eyes, so the filter is rebuilt here.
    updateGist();
    armMoodTimer();
    updateMood();
    if (aboveChanged) setX11PanelAbove(panel_->windowHandle(), c.alwaysOnTop);
    if (oldSize != c.size) {
        // Keeps the horizontal centre and the bottom edge.
        const QRect old = panel_->geometry();
        const QSize next = PetPanel::panelSize(c.size);
        // This resizes the panel, so the old geometry has to be read first. Going from 96 to 128
        // takes it from 211 by 182 to 282 by 243: with its top left at (100, 500), the centre is
        // 205 and the lower edge 682, so it moves to (64, 439).
        pushToPanel();
        panel_->move(old.center().x() - next.width() / 2 + (old.width() % 2 == 0 ? 0 : 0), old.bottom() + 1 - next.height());
    }
    pushToPanel();
    // Forced, so a newly chosen companion greets even if the welcome was already shown today.
    if (!sameCompanion) showBubble(CompanionMoment::welcome, true);
}

// The order matters. The panel is placed and filled before it appears, so its first frame is
// already right, and the desktop states follow panel_->show() because they need the native window.
// The brain starts afresh, so its two settings are copied in again. Listening and bubbles come
// after the panel exists, as both depend on shown().
void PetWindowController::show() {
    if (shown()) return;
    const double now = services_.clock.uptime();
    translucent_ = services_.compositor ? services_.compositor() : true;
    lastCompositorCheck_ = now;
    panel_ = new PetPanel(*this, services_.clock, translucent_, config_.size);
    brain_ = PetBrain(now);
    brain_.reacts = config_.reacts;
    brain_.dozeAfter = config_.dozeAfter;
    clicksSinceShow_ = 0;
    mood_ = brain_.mood(now);
    placePanel();
    keepOnScreen(false);
    refreshReadout();
    pushToPanel();
    panel_->show();
    panel_->applyDesktopStates(config_.alwaysOnTop);
    armMoodTimer();
    armMidnightTimer();
    updateListening();
    // A recording may have begun while the pet was hidden; setRecording() then only kept the flag.
    if (recording_) recordingTimer_.start();
    saveOrigin();
    showBubble(CompanionMoment::welcome, false);
}

void PetWindowController::hide() {
    moodTimer_.stop();
    midnightTimer_.stop();
    recordingTimer_.stop();
    patTimer_.stop();
    bubbleTimer_.stop();
    readoutSoon_.stop();
    bubble_.reset();
    hoverSince_.reset();
    pettedThisHover_ = false;
    if (panel_) {
        // The place must be saved while panel_ is still set. panel_ is then cleared before the
        // window is hidden, so events sent during hiding and deletion find no panel here and do
        // nothing.
        saveOrigin();
        PetPanel* panel = panel_;
        panel_ = nullptr;
        panel->hide();
        delete panel;
    }
    setGaze({});
    // With panel_ cleared, shown() is false and this stops listening to the pointer.
    updateListening();
}

void PetWindowController::placePanel() {
    const QList<ScreenInfo> screens = services_.screens.screens();
    const QSize size = PetPanel::panelSize(config_.size);
    if (screens.isEmpty()) {
        panel_->move(0, 0);
        return;
    }
    const PetRect primary = screenRectOf(screens.first().frame);
    std::optional<PetPoint> origin;
    // A stored text that cannot be parsed, or a value that is no text, is logged and treated like
    // no value: the default frame in the first screen's visible area is used.
    if (auto text = services_.defaults->getString(kPetOriginKey)) {
        origin = PetPlacement::parseOrigin(*text);
        if (!origin) logLine("pet.origin is not a point; the pet goes to its corner");
    } else if (services_.defaults->contains(kPetOriginKey)) {
        logLine("pet.origin is not a point text; the pet goes to its corner");
    }
    const PetRect frame = origin ? PetPlacement::frameFromOrigin(*origin, size.width(), size.height(), primary)
                                 : PetPlacement::defaultFrame(size.width(), size.height(),
                                                              screenRectOf(screens.first().visibleFrame()));
    panel_->move(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)));
}

// Judges the companion's square, not the whole panel, so the clear room around it may hang off a
// screen. With `onlyWhenOffScreens`, a square that onAnyScreen() accepts against the full frames
// is left where it is; otherwise it is fitted into the visible areas.
void PetWindowController::keepOnScreen(bool onlyWhenOffScreens) {
    if (!panel_) return;
    const QList<ScreenInfo> screens = services_.screens.screens();
    if (screens.isEmpty()) return;
    std::vector<PetRect> areas;
    std::vector<PetRect> frames;
    for (const ScreenInfo& s : screens) {
        areas.push_back(screenRectOf(s.visibleFrame()));
        frames.push_back(screenRectOf(s.frame));
    }
    const QRect g(panel_->pos(), PetPanel::panelSize(config_.size));
    const PetRect square = PetPlacement::squareOf(screenRectOf(g), config_.size);
    if (onlyWhenOffScreens && PetPlacement::onAnyScreen(square, frames)) return;
    const PetRect fitted = PetPlacement::fitSquare(square, areas);
    if (fitted == square) return;
    // The square sits at a fixed place in the panel, so both shift by the same amount: a square
    // fitted 40 points further left moves the panel 40 left.
    panel_->move(g.x() + static_cast<int>(std::lround(fitted.x - square.x)),
                 g.y() + static_cast<int>(std::lround(fitted.y - square.y)));
}

void PetWindowController::saveOrigin() {
    if (!panel_) return;
    const QList<ScreenInfo> screens = services_.screens.screens();
    // Without screens there is nothing to measure from, so the stored place is left as it was.
    if (screens.isEmpty()) return;
    const QRect g(panel_->pos(), PetPanel::panelSize(config_.size));
    const PetPoint origin = PetPlacement::originOfFrame(screenRectOf(g), screenRectOf(screens.first().frame));
    services_.defaults->setString(kPetOriginKey, PetPlacement::formatOrigin(origin));
}

void PetWindowController::resetPosition() {
    // Removed even while the pet is hidden, so the next show() uses the default place.
    services_.defaults->remove(kPetOriginKey);
    if (!panel_) return;
    const QList<ScreenInfo> screens = services_.screens.screens();
    if (screens.isEmpty()) return;
    const QSize size = PetPanel::panelSize(config_.size);
    const PetRect frame =
        PetPlacement::defaultFrame(size.width(), size.height(), screenRectOf(screens.first().visibleFrame()));
    panel_->move(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)));
    saveOrigin();
}

void PetWindowController::panelMoved() {
    keepOnScreen(true);
    saveOrigin();
    // The filter holds a copy of the eyes' place, so it has to be built again once the panel has
    // moved.
    updateGist();
}

void PetWindowController::screensChanged() {
    // Must come before updateGist(), which copies this list into the filter.
    if (listening_.active()) pointerScreens_ = services_.screens.screens();
    if (!panel_) return;
    keepOnScreen(false);
    saveOrigin();
    updateGist();
}

void PetWindowController::handleClick(MouseButton button) {
    if (!shown()) return;
    brain_.click(petClickOf(button), services_.clock.uptime());
    ++clicksSinceShow_;
    updateMood();
    // Further clicks while the mood lasts come here again; the day's flag in showBubble() keeps
    // the line from repeating.
    if (mood_ == PetMood::celebrate) showBubble(CompanionMoment::thousandClicks, false);
    refreshReadoutSoon();
}

void PetWindowController::handleScroll(int ticks) {
    if (!shown()) return;
    brain_.scroll(ticks, services_.clock.uptime());
    updateMood();
    refreshReadoutSoon();
}

// mood_ is what the view shows and is set anew by show(), whereas lastMood_ outlives the panel and
// decides when a mood's line is due. Every input to the brain should be followed by this call, as
// it also arms the timer for the next change.
void PetWindowController::updateMood() {
    if (!shown()) return;
    const double now = services_.clock.uptime();
    const PetMood m = brain_.mood(now);
    if (m != mood_) {
        mood_ = m;
        if (panel_) panel_->view()->setMood(m);
        // A compositor that came or went since: the panel is made again in the other kind.
        if (services_.compositor && now - lastCompositorCheck_ >= 2.0) {
            // Asked on a mood change only, and at most once in two seconds.
            lastCompositorCheck_ = now;
            if (services_.compositor() != translucent_) {
                hide();
                show();
                // show() has already read the mood and armed the timer for the new panel.
                return;
            }
        }
    }
    if (m != lastMood_) {
        lastMood_ = m;
        if (m == PetMood::dozing) showBubble(CompanionMoment::dozingOff, false);
        if (m == PetMood::dizzy) showBubble(CompanionMoment::dizzy, false);
    }
    armMoodTimer();
}

void PetWindowController::armMoodTimer() {
    if (!shown()) {
        moodTimer_.stop();
        return;
    }
    const double now = services_.clock.uptime();
    const std::optional<double> next = brain_.nextChange(now);
    if (!next) {
        moodTimer_.stop();
        return;
    }
    moodTimer_.start(petTimerMsFor(*next - now));
}

void PetWindowController::moodDue() { updateMood(); }

void PetWindowController::armMidnightTimer() {
    const Date now = services_.clock.now();
    const std::optional<Date> next = calendar()->startOfNextDay(now);
    // Armed for the midnight itself (a day is at most 25 hours), a second after it.
    const double wait = next ? *next - now + 1 : 3600;
    midnightTimer_.start(static_cast<int>(std::ceil(std::clamp(wait, 1.0, 26.0 * 3600) * 1000)));
}

void PetWindowController::midnightDue() {
    if (!shown()) return;
    refreshReadout();
    armMidnightTimer();
}

void PetWindowController::refreshReadoutSoon() {
    // A running wait is not extended, so the refresh comes 50 ms after the first event of a burst,
    // even when events keep coming.
    if (!readoutSoon_.isActive()) readoutSoon_.start();
}

void PetWindowController::refreshReadout() {
    if (!services_.readout) return;
    const CompanionReadout r = services_.readout();
    if (!(r == readout_)) {
        readout_ = r;
        if (panel_) panel_->view()->setReadout(r);
    }
    // True at 7, 14, 21 days and so on, and tested on each refresh, even when the readout is
    // unchanged. The day's flag in showBubble() holds it to one showing.
    if (shown() && r.streakDays >= 7 && r.streakDays % 7 == 0) showBubble(CompanionMoment::longStreak, false);
}

void PetWindowController::setRecording(bool recording) {
    if (recording_ == recording) return;
    recording_ = recording;
    if (panel_) panel_->view()->setRecording(recording);
    if (!shown()) return;
    if (recording) {
        recordingTimer_.start();
        showBubble(CompanionMoment::firstRecording, false);
    } else {
        recordingTimer_.stop();
    }
    refreshReadout();
}

// Shows each moment's line once a day, unless forced. The text is looked up before the flag is
// touched, so a moment without a line does not use up its day. A forced line sets the flag too,
// which keeps the unforced one quiet for the rest of that day.
void PetWindowController::showBubble(CompanionMoment moment, bool forced) {
    if (!config_.chatty || !shown()) return;
    const std::int64_t count = moment == CompanionMoment::thousandClicks ? clicksSinceShow_ : readout_.todayClicks;
    const std::optional<std::string> line = CompanionTexts::lines(config_.companion, moment, readout_.streakDays, count);
    if (!line) return;
    const std::string today = todayKey();
    const std::string key = std::string(kPetHintPrefix) + std::string(toRaw(moment)) + "." + today;
    if (!forced && services_.defaults->getBool(key).value_or(false)) return;
    // Only today's flags are read: those of earlier days go as a new one is written.
    for (const std::string& old : services_.defaults->keysWithPrefix(kPetHintPrefix))
        if (!old.ends_with("." + today)) services_.defaults->remove(old);
    services_.defaults->setBool(key, true);
    setBubble(line);
    // Restarts the wait, so a line replacing another gets its full time.
    bubbleTimer_.start(kBubbleMs);
}

void PetWindowController::setBubble(std::optional<std::string> line) {
    bubble_ = std::move(line);
    if (panel_) panel_->setBubble(bubble_);
}

void PetWindowController::bubbleDue() { setBubble(std::nullopt); }

// A hover begins when the pointer enters the square shrunk by the inset and ends when it leaves
// that area or the panel. The pat timer starts on entry only, so moving about inside does not
// delay it, and each hover gives at most one pat. Leaving clears everything, so coming back can
// pat again.
void PetWindowController::pointerOverPanel(std::optional<QPointF> at) {
    if (!panel_) return;
    const QRectF square = QRectF(panel_->squareRect());
    const double inset = kHoverInset * config_.size;
    const QRectF hover = square.adjusted(inset, inset, -inset, -inset);
    if (at && hover.contains(*at)) {
        if (!hoverSince_) {
            hoverSince_ = services_.clock.uptime();
            if (!pettedThisHover_) patTimer_.start(static_cast<int>(kPatDelay * 1000));
        }
        return;
    }
    hoverSince_.reset();
    pettedThisHover_ = false;
    patTimer_.stop();
}

void PetWindowController::patDue() {
    patTimer_.stop();
    // The hover or the panel may have ended by the time the timer fires.
    if (!shown() || !hoverSince_ || pettedThisHover_) return;
    pettedThisHover_ = true;
    brain_.pat(services_.clock.uptime());
    updateMood();
}

// Makes listening match what is wanted and does nothing when it already does. The screens are read
// first and the filter is set last, since updateGist() needs both them and an active listener.
void PetWindowController::updateListening() {
    const bool want = shown() && config_.eyesFollow;
    if (want == listening_.active()) return;
    if (want) {
        pointerScreens_ = services_.screens.screens();
        listening_ = services_.motion.listen();
        updateGist();
    } else {
        listening_.reset();
        // Forgets the last position, so updateGaze() cannot use an old one when listening starts
        // again.
        pointer_.reset();
    }
}

void PetWindowController::pointerMoved(QPointF pixels) {
    if (!listening_.active()) return;
    pointer_ = petPointerPoint(pointerScreens_, pixels);
    // The look is worked out at once (a few sums, no timer to wake for); the view draws at most
    // once per display frame however often it changes.
    updateGaze();
}

// The anchor is a fraction of the square. With the square at (100, 200), size 96 and an anchor of
// (0.5, 0.25), the eye is at (148, 224) and the reach is 57.6.
PetWindowController::EyePlace PetWindowController::eyePlace() const {
    const QRect g(panel_->pos(), PetPanel::panelSize(config_.size));
    const PetRect square = PetPlacement::squareOf(screenRectOf(g), config_.size);
    const auto anchor = CompanionTexts::eyeAnchor(config_.companion);
    return {{square.x + anchor[0] * config_.size, square.y + anchor[1] * config_.size}, 0.6 * config_.size};
}

void PetWindowController::updateGaze() {
    if (!panel_ || !config_.eyesFollow || !pointer_) return;
    setGaze(petLookAt(eyePlace(), *pointer_));
}

void PetWindowController::updateGist() {
    if (!panel_ || !listening_.active()) return;
    // Most positions leave the pupils on the pixels they are heading for: the watch hands on
    // only those that move them, so the main thread does not wake for the rest. (A look a step
    // away that lands on the same pixels draws the same picture.)
    CompanionLook pupils;
    pupils.companion = config_.companion;
    pupils.size = config_.size;
    pupils.pupilGrid = panel_->view()->devicePixelRatioF();
    // The filter works on its own copies and reads nothing from the controller. They go stale when
    // the panel, companion, size or screens change, so each of those has to lead back here.
    listening_.setGist([eyes = eyePlace(), screens = pointerScreens_, pupils](QPointF pixels) mutable {
        pupils.gaze = petLookAt(eyes, petPointerPoint(screens, pixels));
        // A look without pupils gives the same point for every position, and so one unchanging
        // value.
        const QPoint at = companionPupilPixels(pupils).value_or(QPoint());
        // Packs x into the upper and y into the lower 32 bits. The cast to 32 unsigned bits keeps
        // a negative y from spreading its sign over x: (3, -1) becomes 0x00000003FFFFFFFF.
        return std::uint64_t(std::uint32_t(at.x())) << 32 | std::uint32_t(at.y());
    });
}

// The gaze is kept even without a panel, so pushToPanel() can give it to the next one.
void PetWindowController::setGaze(QPointF gaze) {
    if (gaze_ == gaze) return;
    gaze_ = gaze;
    if (panel_) panel_->view()->setGaze(gaze);
}

} // namespace tocka
