#pragma once
// The desktop pet's pixels: one companion in a mood, drawn from the view's inputs and its six
// animation values. Everything is drawn here in code (shapes, the two symbols, the rounded face
// Dosis and DejaVu Sans Mono from their files); no image files.
//
// Conventions: s is the side of the companion's square; a point (x, y) is (x·s, y·s) from the
// square's top-left corner, y down. The figure draws past its square (a hop lifts it 0.12 s, the
// dizzy lean, the click ring, the confetti): a host leaves about 0.3 s of room on every side.

#include <string>

#include <QColor>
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

// The arrow outline of zib in `rect`: four corners rounded by tangent arcs.
QPainterPath zibShape(const QRectF& rect);

// "Zib, the tocka companion, surprised".
std::string companionAccessibleName(Companion companion, PetMood mood);

// The speech bubble: its size for a line at a companion size (at most 2 s wide, the text
// wrapped), and its drawing into `rect`.
QSizeF petBubbleSize(const std::string& line, double size);
void paintPetBubble(QPainter& painter, const QRectF& rect, const std::string& line, double size);

// The fonts: the rounded face (Dosis) and the monospaced one (DejaVu Sans Mono), at a pixel size.
QFont petRoundedFont(double pixelSize, int weight);
QFont petMonospacedFont(double pixelSize, bool bold);

} // namespace tocka
