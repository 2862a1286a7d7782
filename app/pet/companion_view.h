#pragma once
// The desktop pet as a widget: one companion in a mood, with its eyes, readout and the short
// animations that start whenever the mood changes (hop, pulse, wobble, spin, confetti burst, and
// spool's reel while recording).
//
// The companion's square of side `size` sits at the widget's bottom centre, lifted by
// `bottomRoom`; the figure draws past its square (hop, ring, lean, confetti), so a host sizes the
// widget with room around it (roomFor()).
//
// Frames run at the screen's refresh rate only while a flag moves and the widget is shown; with
// nothing moving nothing redraws. While only the eyes move, a frame is drawn only when the
// pupils land on another device pixel (they are drawn on whole pixels), and the frame timer waits
// for the display frame at which they next do. Springs: angular frequency 2π / response, damping
// ratio = the damping fraction. Time comes from the injected clock.

#include <array>
#include <functional>
#include <optional>

#include <QTimer>
#include <QWidget>

#include "core/foundation/clock.h"
#include "core/pet/companion.h"
#include "core/pet/pet_mood.h"
#include "render/pet/companion_painter.h"

namespace tocka {

// One animated value: a timing curve (repeated, reversing or not, or forever) or a spring.
struct PetFlagTrack {
    enum class Curve { linear, easeIn, easeOut, easeInOut };

    double target = 0;     // the flag as last set: 0 off, 1 on
    double from = 0;
    double startedAt = 0;
    bool moving = false;
    bool spring = false;
    // Curve: one pass, how many (0: forever), reversing or not.
    Curve curve = Curve::linear;
    double duration = 0;
    int repeats = 1;
    bool reverses = false;
    // Spring.
    double omega = 0;
    double zeta = 1;

    // Sets the flag at once, without animation.
    void set(double value);
    void animate(double value, double now, Curve curve, double duration, int repeats = 1, bool reverses = false);
    void springTo(double value, double now, double response, double dampingFraction);
    // The value shown at `now`; a finished animation stops moving.
    double valueAt(double now);
    // The value at `at` and whether the animation has ended by then, changing nothing.
    double sampleAt(double at) const;
    bool endedBy(double at) const;
};

// One frame at the refresh rate of the screen showing `widget` (60 a second when unknown), in ms.
int petFrameIntervalMs(const QWidget* widget);

class CompanionView : public QWidget {
    Q_OBJECT
public:
    CompanionView(const Clock& clock, QWidget* parent = nullptr);

    // The room a host leaves around a square of `size` on each side for hop, ring and lean.
    static int roomFor(double size);

    void setCompanion(Companion companion);
    void setMood(PetMood mood);
    void setRecording(bool recording);
    void setSquareSize(double size);
    void setGaze(QPointF gaze);
    void setReadout(const CompanionReadout& readout);
    // Lifts the square this far above the widget's bottom edge.
    void setBottomRoom(double room);

    Companion companion() const { return look_.companion; }
    PetMood mood() const { return look_.mood; }
    bool recording() const { return look_.recording; }
    QPointF gaze() const { return gazeTarget_; }
    const CompanionReadout& readout() const { return look_.readout; }
    double squareSize() const { return look_.size; }
    // The companion's square, in widget coordinates.
    QRectF squareRect() const;
    // Frames drawn so far (for tests and the benchmark).
    int frameCount() const { return frames_; }
    // Whether frames run now.
    bool animating() const { return frameTimer_.isActive(); }
    CompanionMotion motionNow();

signals:
    // A frame was drawn that may change the figure's outline (a shaped host follows the drawn
    // pixels); frames of the eyes alone do not count.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The gaze's two come last.
    enum Flag { hop, pulse, wobble, spin, burst, reelTurn, gazeX, gazeY, kFlagCount };
    void react(PetMood mood);
    void updateReel();
    void later(double seconds, std::function<void()> step);
    void startFrames();
    // The frame step: asks for a whole frame while the figure moves; while only the gaze moves,
    // the eyes' area alone when the pupils moved a pixel; then arms the timer for the next one.
    void updateMoving();
    void updateName();
    // The look drawn at `at` (the gaze as eased by then), changing nothing.
    CompanionLook lookAt(double at) const;

    const Clock& clock_;
    CompanionLook look_;
    QPointF gazeTarget_;
    double bottomRoom_ = 0;
    std::array<PetFlagTrack, kFlagCount> tracks_{};
    QTimer frameTimer_;
    int frames_ = 0;
    QRect eyesArea_; // what the last frame of the gaze alone asked to draw
    std::optional<QPoint> drawnPupils_; // where the last frame drew the pupils
    double lastFrameAt_ = -1e9;          // when the last frame was asked for (clock uptime)
};

} // namespace tocka
