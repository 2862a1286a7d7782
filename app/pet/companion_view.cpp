/*
 * Animates and paints a small figure whose motion is held in tracks: values computed from a start
 * time and the clock, not stepped per frame. Setters store the new look and start tracks;
 * updateMoving then requests repaints and arms a single-shot timer for the next visible change, so
 * a still figure needs no ticks. paintEvent samples the tracks at its own time and records the
 * pupil pixels it drew, which updateMoving compares to skip needless frames. A track that has run
 * out keeps its moving flag until valueAt is called, so updateMoving reads the flags before it
 * samples.
 */
#include "app/pet/companion_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace tocka {

namespace {
// x is the progress through one pass, from 0 to 1. The halves of easeInOut meet at x = 0.5 with
// 0.5; x = 0.25 gives 0.125.
double easePetCurve(PetFlagTrack::Curve curve, double x) {
    switch (curve) {
    case PetFlagTrack::Curve::linear: return x;
    case PetFlagTrack::Curve::easeIn: return x * x;
    case PetFlagTrack::Curve::easeOut: return 1 - (1 - x) * (1 - x);
    case PetFlagTrack::Curve::easeInOut: return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
    }
    return x;
}
} // namespace

void PetFlagTrack::set(double value) {
    target = value;
    from = value;
    moving = false;
}

void PetFlagTrack::animate(double value, double now, Curve c, double d, int n, bool reverse) {
    // Read before the target and timing fields are overwritten, so the new movement begins at the
    // current value and does not jump.
    from = valueAt(now);
    target = value;
    // With no distance to cover the track rests, whatever repeats were asked for. A caller that
    // wants to replay a run to 1 therefore calls set(0) first.
    if (from == value) {
        moving = false;
        return;
    }
    startedAt = now;
    spring = false;
    curve = c;
    duration = d;
    repeats = n;
    reverses = reverse;
    moving = true;
}

void PetFlagTrack::springTo(double value, double now, double response, double dampingFraction) {
    from = valueAt(now);
    target = value;
    if (from == value) {
        moving = false;
        return;
    }
    startedAt = now;
    spring = true;
    // response is the undamped period in seconds: 0.18 gives an omega of about 34.9 radians per
    // second.
    omega = 2 * std::numbers::pi / response;
    zeta = dampingFraction;
    moving = true;
}

// Ends the track as a side effect, so it must not be used to look ahead: a future time would stop
// the movement early. sampleAt gives the same value and leaves the track as it is.
double PetFlagTrack::valueAt(double now) {
    if (!moving) return target;
    if (endedBy(now)) {
        moving = false;
        return target;
    }
    return sampleAt(now);
}

bool PetFlagTrack::endedBy(double at) const {
    if (!moving) return true;
    const double t = std::max(0.0, at - startedAt);
    // A spring only approaches its target, so it counts as ended once its envelope is below a
    // thousandth of the distance. With response 0.18 and damping 0.45 that is ln(1000) / 15.7,
    // about 0.44 s.
    if (spring) return std::exp(-zeta * omega * t) < 1e-3;
    const double passes = duration > 0 ? t / duration : 1e9;
    // A repeats of 0 means no end. A duration of 0 counts as a billion passes, so a track with an
    // ordinary repeat count ends at once.
    return repeats > 0 && passes >= repeats;
}

double PetFlagTrack::sampleAt(double at) const {
    if (endedBy(at)) return target;
    const double t = std::max(0.0, at - startedAt);
    if (spring) {
        const double decay = std::exp(-zeta * omega * t);
        const double damped = omega * std::sqrt(std::max(1e-9, 1 - zeta * zeta));
        // x is the share of the distance left: 1 at the start, negative while overshooting. Going
        // from 0 to 1 with response 0.18 and damping 0.45, it is about -0.2 after 0.1 s, which
        // puts the value near 1.2.
        const double x = decay * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
        return target + (from - target) * x;
    }
    const double passes = duration > 0 ? t / duration : 1e9;
    const double pass = std::floor(passes);
    double x = passes - pass;
    // Odd passes run backwards: 2.25 passes give x = 0.25, 3.25 passes give 0.75.
    if (reverses && static_cast<long long>(pass) % 2 == 1) x = 1 - x;
    return from + (target - from) * easePetCurve(curve, x);
}

CompanionView::CompanionView(const Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    frameTimer_.setSingleShot(true);
    connect(&frameTimer_, &QTimer::timeout, this, &CompanionView::updateMoving);
    updateName();
}

int CompanionView::roomFor(double size) { return static_cast<int>(std::ceil(size * 0.3)); }

void CompanionView::setCompanion(Companion companion) {
    if (look_.companion == companion) return;
    look_.companion = companion;
    updateName();
    update();
}

void CompanionView::setMood(PetMood mood) {
    if (look_.mood == mood) return;
    look_.mood = mood;
    updateName();
    react(mood);
    update();
}

void CompanionView::setRecording(bool recording) {
    if (look_.recording == recording) return;
    look_.recording = recording;
    updateReel();
    update();
}

void CompanionView::setSquareSize(double size) {
    if (look_.size == size) return;
    look_.size = size;
    update();
}

void CompanionView::setGaze(QPointF gaze) {
    if (gazeTarget_ == gaze) return;
    gazeTarget_ = gaze;
    const double now = clock_.uptime();
    tracks_[gazeX].animate(gaze.x(), now, PetFlagTrack::Curve::easeOut, 0.12);
    tracks_[gazeY].animate(gaze.y(), now, PetFlagTrack::Curve::easeOut, 0.12);
    // Frames of a moving figure draw the new look at their next tick. Otherwise the eyes' frames
    // are planned again: the pupils start from where they are drawn, so a pointer reporting
    // between two frames adds no frame of its own.
    if (!isVisible()) return;
    // The last two tracks are left out, which relies on gazeX and gazeY being stored there.
    const bool figureMoves = std::any_of(tracks_.begin(), tracks_.end() - 2, [](const PetFlagTrack& t) { return t.moving; });
    if (figureMoves && frameTimer_.isActive()) return;
    updateMoving();
}

void CompanionView::setReadout(const CompanionReadout& readout) {
    if (look_.readout == readout) return;
    look_.readout = readout;
    update();
}

void CompanionView::setBottomRoom(double room) {
    bottomRoom_ = room;
    update();
}

QRectF CompanionView::squareRect() const {
    const double s = look_.size;
    return {(width() - s) / 2, height() - bottomRoom_ - s, s, s};
}

void CompanionView::updateName() {
    setAccessibleName(QString::fromStdString(companionAccessibleName(look_.companion, look_.mood)));
}

void CompanionView::later(double seconds, std::function<void()> step) {
    // Never cancelled: a later step acts on whatever reaction set the flags since.
    QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000)), this, [this, step = std::move(step)] {
        step();
        startFrames();
        update();
    });
}

void CompanionView::react(PetMood mood) {
    const double now = clock_.uptime();
    using C = PetFlagTrack::Curve;
    auto& t = tracks_;
    switch (mood) {
    case PetMood::bounce:
    case PetMood::wink:
    case PetMood::surprised:
        t[hop].springTo(1, now, 0.18, 0.45);
        t[pulse].set(0);
        later(0.16, [this] { tracks_[hop].springTo(0, clock_.uptime(), 0.25, 0.5); });
        break;
    case PetMood::excited:
    case PetMood::celebrate: {
        const bool party = mood == PetMood::celebrate;
        t[hop].animate(1, now, C::easeInOut, 0.2, party ? 12 : 8, true);
        t[pulse].animate(1, now, C::easeOut, 0.4, 4, false);
        if (party) {
            t[burst].set(0);
            t[burst].animate(1, now, C::easeOut, 1.6);
        }
        // The hop of celebrate would end at 12 x 0.2 = 2.4 s. This step comes at 2.3 s, halfway
        // down the last pass, so a hop that began at 0 eases from about 0.5 back to 0.
        later(party ? 2.3 : 1.7, [this] {
            const double at = clock_.uptime();
            tracks_[hop].animate(0, at, C::easeOut, 0.2);
            tracks_[pulse].animate(0, at, C::easeOut, 0.2);
        });
        break;
    }
    case PetMood::love:
        t[pulse].animate(1, now, C::easeInOut, 0.35, 4, true);
        later(1.5, [this] { tracks_[pulse].animate(0, clock_.uptime(), C::easeOut, 0.2); });
        break;
    case PetMood::dizzy:
        t[spin].set(0);
        t[spin].animate(1, now, C::linear, 0.6, 3, false);
        t[wobble].animate(1, now, C::easeInOut, 0.18, 9, true);
        // The ninth pass runs forwards and ends at 1 after 1.62 s; the wobble holds there until
        // this step eases it back.
        later(1.7, [this] { tracks_[wobble].animate(0, clock_.uptime(), C::easeOut, 0.2); });
        break;
    case PetMood::idle:
    case PetMood::dozing:
    case PetMood::yawn:
        // Eases back what an earlier mood left raised; a track already resting at 0 stays still.
        // spin and burst are not touched.
        t[hop].animate(0, now, C::easeOut, 0.2);
        t[pulse].animate(0, now, C::easeOut, 0.2);
        t[wobble].animate(0, now, C::easeOut, 0.2);
        break;
    }
    startFrames();
}

void CompanionView::updateReel() {
    if (look_.companion != Companion::spool) return;
    const double now = clock_.uptime();
    if (look_.recording) {
        // Starting from 0 makes a pass cover the full range; from 0.4 it would run 0.4 to 1 and
        // jump back to 0.4. The repeat count of 0 below keeps the reel turning until updateReel
        // runs again.
        tracks_[reelTurn].set(0);
        tracks_[reelTurn].animate(1, now, PetFlagTrack::Curve::linear, 2.4, 0, false);
    } else {
        tracks_[reelTurn].animate(0, now, PetFlagTrack::Curve::easeOut, 0.4);
    }
    startFrames();
}

int petFrameIntervalMs(const QWidget* widget) {
    const QWidget* top = widget->window();
    const QScreen* screen = top && top->windowHandle() ? top->windowHandle()->screen() : nullptr;
    const double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    // 144 Hz gives 7 ms and 60 Hz gives 17 ms. The 60 also serves a widget whose window has no
    // native handle yet.
    return std::max(1, static_cast<int>(std::lround(1000.0 / hz)));
}

void CompanionView::startFrames() {
    if (!isVisible()) return;
    // Frames already due within one interval keep their pace.
    if (frameTimer_.isActive() && frameTimer_.remainingTime() <= petFrameIntervalMs(this)) return;
    // The timer rests or is waiting several frames for the pupils, too long for a movement that
    // has just begun.
    updateMoving();
}

void CompanionView::updateMoving() {
    const auto movingTrack = [](const PetFlagTrack& t) { return t.moving; };
    // Taken before motionNow clears the flags; afterwards a figure that has just arrived would
    // look still and its last step would stay undrawn.
    const bool figureMoved = std::any_of(tracks_.begin(), tracks_.end() - 2, movingTrack);
    const double now = clock_.uptime();
    const CompanionMotion motion = motionNow(); // the figure's tracks that ended stop moving here
    const int interval = petFrameIntervalMs(this);
    if (figureMoved) {
        update(); // the figure's last step is drawn too
        lastFrameAt_ = now;
        if (std::any_of(tracks_.begin(), tracks_.end() - 2, movingTrack)) {
            frameTimer_.start(interval);
            return;
        }
    }
    // Called for the side effect: a gaze that has arrived stops moving, which lets the search
    // below end.
    tracks_[gazeX].valueAt(now);
    tracks_[gazeY].valueAt(now);
    // Only the gaze moves: the rest of the figure stays as drawn, and a frame is drawn only when
    // the pupils land on another pixel.
    const std::optional<QPoint> pupils = companionPupilPixels(lookAt(now));
    const double step = interval / 1000.0;
    if (!figureMoved && pupils != drawnPupils_) {
        // At most one frame per display frame: one asked for just now makes this one wait.
        if (const double wait = lastFrameAt_ + step - now; wait > 0) {
            // With 17 ms frames, a frame at 10.000 s and now at 10.005 s, the wait is about 12 ms.
            frameTimer_.start(static_cast<int>(std::ceil(wait * 1000)));
            return;
        }
        const QRectF eyes = companionEyesRect(look_, motion).translated(squareRect().topLeft());
        // Kept beyond this call: paintEvent uses it to tell a repaint of the eyes alone from one
        // that may change the outline.
        eyesArea_ = eyes.toAlignedRect().adjusted(-2, -2, 2, 2);
        update(eyesArea_);
        lastFrameAt_ = now;
    }
    // The next display frame at which they move on; none: the timer rests until something moves.
    for (int n = 1; n <= 1000 && (tracks_[gazeX].moving || tracks_[gazeY].moving); ++n) {
        const double at = now + n * step;
        if (companionPupilPixels(lookAt(at)) != pupils) {
            frameTimer_.start(n * interval);
            return;
        }
        // Checked after the comparison, so the place where the gaze comes to rest is tested too
        // before the search ends.
        if (tracks_[gazeX].endedBy(at) && tracks_[gazeY].endedBy(at)) break;
    }
    frameTimer_.stop();
}

CompanionLook CompanionView::lookAt(double at) const {
    CompanionLook look = look_;
    look.gaze = QPointF(tracks_[gazeX].sampleAt(at), tracks_[gazeY].sampleAt(at));
    look.pupilGrid = devicePixelRatioF();
    return look;
}

// paintEvent can end tracks through this call as well. No step is lost, because that paint already
// draws the final values.
CompanionMotion CompanionView::motionNow() {
    const double now = clock_.uptime();
    CompanionMotion m;
    m.hop = tracks_[hop].valueAt(now);
    m.pulse = tracks_[pulse].valueAt(now);
    m.wobble = tracks_[wobble].valueAt(now);
    m.spin = tracks_[spin].valueAt(now);
    m.burst = tracks_[burst].valueAt(now);
    m.reelTurn = tracks_[reelTurn].valueAt(now);
    return m;
}

void CompanionView::paintEvent(QPaintEvent* event) {
    ++frames_;
    const double now = clock_.uptime();
    const CompanionMotion m = motionNow();
    const CompanionLook look = lookAt(now);
    drawnPupils_ = companionPupilPixels(look);
    QPainter painter(this);
    paintCompanion(painter, squareRect().topLeft(), look, m);
    // The eyes stay inside the figure: drawing them alone leaves its outline as it was.
    if (!eyesArea_.contains(event->rect())) emit painted();
}

void CompanionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame timer stood still while hidden although the tracks ran on by the clock, so the
    // current mood's reaction is played afresh.
    react(look_.mood);
    updateReel();
}

void CompanionView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frameTimer_.stop();
}

} // namespace tocka
