#pragma once
// The desktop pet's pixels: one companion in a mood, drawn from the view's inputs and its six
// animation values. Everything is drawn here in code (shapes, the two symbols, the rounded face
// Dosis and DejaVu Sans Mono from their files); no image files.
//
// Conventions: s is the side of the companion's square; a point (x, y) is (x·s, y·s) from the
// square's top-left corner, y down. The figure draws past its square (a hop lifts it 0.12 s, the
// dizzy lean, the click ring, the confetti): a host leaves about 0.3 s of room on every side.

#include <optional>
#include <string>

#include <QColor>
#include <QPoint>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "core/pet/companion.h"
#include "core/pet/pet_mood.h"

class QPainter;
class QFont;

namespace tocka {

// What the view shows.
struct CompanionLook {
    Companion companion = Companion::zib;
    PetMood mood = PetMood::idle;
    bool recording = false;
    double size = 96;
    // Where the eyes look, each component from -1 to 1, y down; exactly (0, 0) rests the pupils.
    QPointF gaze;
    CompanionReadout readout;
    // Device pixels per point of the surface drawn on. When set, the pupils' offset from the eye
    // centres is rounded to whole device pixels, so a gaze that moves them less than a pixel
    // draws the same picture (0: drawn exactly).
    double pupilGrid = 0;
};

// The six animation values, each 0 (flag off) to 1 (flag on); a spring may carry one past either
// end. Turns (spin, reel) are fractions of a full turn.
struct CompanionMotion {
    double hop = 0;
    double pulse = 0;
    double wobble = 0;
    double spin = 0;
    double burst = 0;
    double reelTurn = 0;
    bool operator==(const CompanionMotion&) const = default;
};

// Draws the companion with its square's top-left corner at `origin`.
void paintCompanion(QPainter& painter, QPointF origin, const CompanionLook& look, const CompanionMotion& motion);

// The area both eyes can cover wherever they look, relative to the square's top-left corner:
// a change of gaze alone changes no pixel outside it.
QRectF companionEyesRect(const CompanionLook& look, const CompanionMotion& motion);

// Where the pupils sit for the look's gaze, in device pixels of a surface with `look.pupilGrid`
// pixels per point (taken as 1 when unset), from the eye centres, rounded as drawn; none when the
// mood's eyes have no pupils (closed, happy, squinting, hearts, spirals). Two looks that differ
// only in their gaze draw the same pixels when these are equal.
std::optional<QPoint> companionPupilPixels(const CompanionLook& look);

// The arrow outline of zib in `rect`: four corners rounded by tangent arcs.
QPainterPath zibShape(const QRectF& rect);

// "Zib, the tocka companion, surprised".
std::string companionAccessibleName(Companion companion, PetMood mood);

// The speech bubble: its size for a line at a companion size (at most 2 s wide, the text
// wrapped), and its drawing into `rect`. `shown` runs from 0 (gone) to 1 (fully there): the
// bubble's opacity, with a scale from 0.9 to 1 about its centre, as it comes and goes.
QSizeF petBubbleSize(const std::string& line, double size);
void paintPetBubble(QPainter& painter, const QRectF& rect, const std::string& line, double size, double shown = 1);

// The fonts: the rounded face (Dosis) and the monospaced one (DejaVu Sans Mono), at a pixel size.
QFont petRoundedFont(double pixelSize, int weight);
QFont petMonospacedFont(double pixelSize, bool bold);

} // namespace tocka
