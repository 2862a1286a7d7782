/*
 * Draws the desktop companion with its face, badges and speech bubble through QPainter, from the
 * look and animation values passed in. paintCompanion places the figure with figurePlacement,
 * hands over to one painter per companion, and adds the marks that depend on mood or recording on
 * top. Each companion's painter ends its body work by calling paintFace with the positions from
 * faceSpecOf. companionEyesRect and companionPupilPixels reuse the same placement and pupil code,
 * so what they report agrees with what is drawn. Colours and the monospaced family are worked out
 * on first use and kept; apart from those, nothing is remembered between calls.
 */
#include "render/pet/companion_painter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <numbers>

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "core/click/ripple_look.h"
#include "core/foundation/log.h"
#include "render/icons/symbol_glyphs.h"
#include "render/share/card_style.h"

namespace tocka {
namespace petdraw {

// Text is laid out at this pixel size and scaled to the size asked for, so fractional sizes
// stay exact at every companion size and screen scale.
constexpr double kLayoutPixels = 100;

// This and the colour functions below build their value on the first call and keep it, so the
// returned reference stays valid after the call.
const QColor& orange() {
    static const QColor c = cardColor(Brand::orange);
    return c;
}
const QColor& cobalt() {
    static const QColor c = cardColor(Brand::cobalt);
    return c;
}
const QColor& deepOrange() {
    static const QColor c = cardColor(Brand::orangeDeep);
    return c;
}
const QColor& midnight() {
    static const QColor c = cardColor(Brand::midnight);
    return c;
}
const QColor& cream() {
    static const QColor c = cardColor(Brand::cream);
    return c;
}
const QColor& heartPink() {
    static const QColor c = QColor::fromRgbF(1.0f, 0.3f, 0.48f);
    return c;
}
const QColor& mutedGrey() {
    static const QColor c = QColor::fromRgbF(0.62f, 0.62f, 0.62f);
    return c;
}

QRectF centred(QPointF centre, double w, double h) { return {centre.x() - w / 2, centre.y() - h / 2, w, h}; }

void fillCapsule(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Half the shorter side turns the short ends into half circles: a foot of 0.11 s by 0.07 s
    // gets a radius of 0.035 s.
    const double radius = std::min(r.width(), r.height()) / 2;
    p.drawRoundedRect(r, radius, radius);
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(r, radius, radius);
}

void fillEllipse(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(r);
}

QPen strokeOf(const QColor& c, double width, Qt::PenCapStyle cap) {
    QPen pen(c, width);
    pen.setCapStyle(cap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void strokeEllipse(QPainter& p, const QRectF& r, const QColor& c, double width) {
    p.setPen(strokeOf(c, width, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
}

// ∪ in r; turned by 180° about r's centre when `flipped`.
void strokeEyeArc(QPainter& p, const QRectF& r, double width, bool flipped) {
    // The ends sit at mid-height and the control point on the bottom edge. A quadratic curve goes
    // only halfway to its control point, so the arc dips a quarter of r's height: a box 0.045 k
    // high gives a dip of about 0.011 k.
    QPainterPath arc;
    arc.moveTo(r.left(), r.center().y());
    arc.quadTo(QPointF(r.center().x(), r.bottom()), QPointF(r.right(), r.center().y()));
    p.save();
    if (flipped) {
        p.translate(r.center());
        p.rotate(180);
        p.translate(-r.center());
    }
    p.setPen(strokeOf(midnight(), width, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    p.restore();
}

// A symbol at a font size, centred, scaled and turned about its centre.
void drawSymbol(QPainter& p, std::string_view symbol, QPointF centre, double fontSize, const QColor& ink,
                double scale = 1, double degrees = 0) {
    p.save();
    p.translate(centre);
    p.rotate(degrees);
    p.scale(scale, scale);
    // The drawing's box is a tenth larger than the font size. It is laid around the origin, which
    // the translation has put at `centre`, so turning and scaling leave the symbol's middle in
    // place.
    const double side = fontSize * 1.1;
    drawSymbolGlyph(p, symbol, QRectF(-side / 2, -side / 2, side, side), ink);
    p.restore();
}

// One line of text centred on a point.
void drawCentredText(QPainter& p, QPointF centre, const QString& text, QFont font, double pixelSize, const QColor& ink) {
    // The size carried by the caller's font is replaced here; only its family, weight and style
    // count. The size on screen comes from the scale below, pixelSize / 100.
    font.setPixelSize(static_cast<int>(kLayoutPixels));
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const double height = metrics.ascent() + metrics.descent();
    p.save();
    p.translate(centre);
    const double k = pixelSize / kLayoutPixels;
    p.scale(k, k);
    p.setFont(font);
    p.setPen(ink);
    // drawText takes the baseline's left end, not the top of the line, so the ascent is added to
    // the top edge at -height / 2.
    p.drawText(QPointF(-width / 2, -height / 2 + metrics.ascent()), text);
    p.restore();
}

// The lambda runs once, on the first call, so the font files are loaded and a missing font is
// logged a single time. Qt's font database needs the application object, which must therefore
// exist before any monospaced text is drawn or measured.
const QString& monospacedFamily() {
    static const QString family = [] {
        QString name;
        for (const char* file : {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}) {
            const QString path = QStringLiteral("/usr/share/fonts/truetype/dejavu/") + QLatin1String(file);
            // An id of -1 stands for a file that is absent or that Qt could not load, and the loop
            // goes on. One of the two files is enough to set the name; if both load, the second
            // one's family is used.
            const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) name = families.first();
        }
        if (name.isEmpty()) {
            logLine("pet font DejaVu Sans Mono (fonts-dejavu-core) not found; drawing in the default monospace");
            name = QStringLiteral("Monospace");
        }
        return name;
    }();
    return family;
}

// What Face needs to know.
struct FaceSpec {
    QPointF leftEye, rightEye, mouth; // fractions of s
    // Multiplies s to give k, the unit for the sizes of eyes and mouth. The positions above are
    // not affected by it.
    double scale = 1;
    bool zipped = false;
};

// Where each companion's face sits; thock's moves down with its pressed key cap, dial's mouth is
// zipped while muted.
FaceSpec faceSpecOf(const CompanionLook& look) {
    switch (look.companion) {
    case Companion::zib: return {{0.39, 0.41}, {0.53, 0.44}, {0.455, 0.55}, 1.0, false};
    case Companion::rill: return {{0.445, 0.49}, {0.555, 0.49}, {0.5, 0.575}, 0.8, false};
    case Companion::thock: {
        // The 0.04 shift is added to both eyes and the mouth. paintThock reads it back from the
        // left eye by subtracting 0.56, so that resting height must be changed in both places
        // together.
        const bool pressed = look.mood == PetMood::bounce || look.mood == PetMood::wink;
        const double dy = pressed ? 0.04 : 0;
        return {{0.42, 0.56 + dy}, {0.56, 0.56 + dy}, {0.49, 0.66 + dy}, 0.85, false};
    }
    case Companion::spool: return {{0.45, 0.445}, {0.55, 0.445}, {0.5, 0.525}, 0.75, false};
    case Companion::dial: return {{0.44, 0.47}, {0.56, 0.47}, {0.5, 0.57}, 0.85, look.readout.muted};
    }
    return {};
}

// The pupils' offset from the eye centres, in points: resting a little down and to the right for
// a gaze of exactly (0, 0), else towards the gaze; on whole device pixels when the look asks.
QPointF pupilShiftOf(const CompanionLook& look, const FaceSpec& f) {
    const double s = look.size;
    const double k = s * f.scale;
    const bool resting = look.gaze.x() == 0 && look.gaze.y() == 0;
    // The resting offset grows with s alone, the gaze offset with k. A full gaze moves the pupil
    // 0.022 k sideways or 0.032 k up or down; with a pupil radius of 0.0225 k it stays within the
    // open eye's half axes of 0.0475 k and 0.06 k along either axis.
    const QPointF shift = resting ? QPointF(0.008 * s, 0.01 * s) : QPointF(0.022 * k * look.gaze.x(), 0.032 * k * look.gaze.y());
    if (!(look.pupilGrid > 0)) return shift;
    const double g = look.pupilGrid;
    // Rounds in device pixels and converts back to points. At size 96 with a grid of 2, the
    // resting offset (0.768, 0.96) becomes (1.536, 1.92) pixels, rounds to (2, 2) and returns as
    // (1, 1) points.
    return {std::round(shift.x() * g) / g, std::round(shift.y() * g) / g};
}

// Must agree with eyeOf in paintFace: true when at least one eye is open or wide. Wink counts
// because its right eye stays open and follows the gaze. A mood wrongly listed as false would make
// companionPupilPixels hide a change that is visible.
bool moodShowsPupils(PetMood mood) {
    switch (mood) {
    case PetMood::idle:
    case PetMood::bounce:
    case PetMood::excited:
    case PetMood::wink:
    case PetMood::surprised: return true;
    case PetMood::dozing:
    case PetMood::love:
    case PetMood::dizzy:
    case PetMood::celebrate:
    case PetMood::yawn: return false;
    }
    return false;
}

void paintFace(QPainter& p, const CompanionLook& look, const CompanionMotion& m, const FaceSpec& f) {
    const double s = look.size;
    // Sizes below use k, so a companion with a smaller face scale gets smaller features, while
    // `at` places them by the full side s.
    const double k = s * f.scale;
    const auto at = [s](QPointF fraction) { return QPointF(fraction.x() * s, fraction.y() * s); };

    enum class Eye { open, wide, closed, happy, squint, heart, spiral };
    auto eyeOf = [&](bool left) {
        switch (look.mood) {
        case PetMood::idle:
        case PetMood::bounce:
        case PetMood::excited: return Eye::open;
        case PetMood::wink: return left ? Eye::closed : Eye::open;
        case PetMood::dozing: return Eye::closed;
        case PetMood::surprised: return Eye::wide;
        case PetMood::love: return Eye::heart;
        case PetMood::dizzy: return Eye::spiral;
        case PetMood::celebrate: return Eye::happy;
        case PetMood::yawn: return Eye::squint;
        }
        return Eye::open;
    };
    const QPointF pupilShift = pupilShiftOf(look, f);
    auto drawEye = [&](QPointF c, Eye kind) {
        switch (kind) {
        case Eye::open:
        case Eye::wide: {
            // A wide eye has a white one fifth larger and a pupil cut from 0.045 k to 0.03 k,
            // which together give the startled stare.
            const double b = kind == Eye::wide ? 1.2 : 1.0;
            const double pupil = kind == Eye::wide ? 0.03 : 0.045;
            fillEllipse(p, centred(c, 0.095 * b * k, 0.12 * b * k), Qt::white);
            fillEllipse(p, centred(c + pupilShift, pupil * k, pupil * k), midnight());
            break;
        }
        case Eye::closed: strokeEyeArc(p, centred(c, 0.08 * k, 0.035 * k), 0.022 * k, false); break;
        case Eye::happy: strokeEyeArc(p, centred(c, 0.085 * k, 0.05 * k), 0.024 * k, true); break;
        case Eye::squint: strokeEyeArc(p, centred(c, 0.08 * k, 0.02 * k), 0.022 * k, true); break;
        // The pulse takes the heart from 0.95 to 1.12 of its size. companionEyesRect has to leave
        // room for this growth.
        case Eye::heart: drawSymbol(p, "heart.fill", c, 0.1 * k, heartPink(), 0.95 + 0.17 * m.pulse); break;
        case Eye::spiral: drawSymbol(p, "hurricane", c, 0.085 * k, midnight(), 1, 360 * m.spin); break;
        }
    };
    drawEye(at(f.leftEye), eyeOf(true));
    drawEye(at(f.rightEye), eyeOf(false));

    const QPointF mouth = at(f.mouth);
    // The zip replaces the mouth of every mood, hence the early return; the eyes, already drawn,
    // still show the mood.
    if (f.zipped) {
        const double tooth = 0.012 * k;
        fillRounded(p, centred(mouth, 0.084 * k, 0.014 * k), 0, midnight());
        // Teeth stand two tooth widths apart, so each gap is as wide as a tooth. They reach 0.015
        // k above and below the mouth's middle line.
        for (int i = 0; i < 4; ++i)
            fillRounded(p, QRectF(mouth.x() - 0.042 * k + i * 2 * tooth + tooth / 2, mouth.y() - 0.015 * k, tooth, 0.03 * k), 0,
                        midnight());
        return;
    }
    switch (look.mood) {
    case PetMood::idle:
    case PetMood::bounce:
    case PetMood::wink:
    case PetMood::dozing: strokeEyeArc(p, centred(mouth, 0.1 * k, 0.045 * k), 0.022 * k, false); break;
    case PetMood::excited:
    case PetMood::love:
    case PetMood::celebrate: strokeEyeArc(p, centred(mouth, 0.12 * k, 0.075 * k), 0.022 * k, false); break;
    case PetMood::surprised: strokeEllipse(p, centred(mouth, 0.045 * k, 0.045 * k), midnight(), 0.02 * k); break;
    case PetMood::dizzy:
        drawCentredText(p, mouth, QStringLiteral("~"), petRoundedFont(kLayoutPixels, QFont::ExtraBold), 0.14 * k,
                        midnight());
        break;
    case PetMood::yawn: fillEllipse(p, centred(mouth, 0.06 * k, 0.075 * k), midnight()); break;
    }
}

// A shape laid out around the square's centre, turned about it.
void turnedAbout(QPainter& p, QPointF pivot, double degrees, const std::function<void()>& draw) {
    // `draw` runs before restore, so it may capture locals by reference. Calls can be nested, and
    // the turns then add up, as for the spool's spokes.
    p.save();
    p.translate(pivot);
    p.rotate(degrees);
    p.translate(-pivot);
    draw();
    p.restore();
}

void paintZib(QPainter& p, const CompanionLook& look, const CompanionMotion& m) {
    const double s = look.size;
    // The feet go down first so that the body painted after them covers their overlap.
    fillCapsule(p, centred({0.42 * s, 0.835 * s}, 0.11 * s, 0.07 * s), cobalt());
    fillCapsule(p, centred({0.55 * s, 0.82 * s}, 0.11 * s, 0.07 * s), cobalt());
    const QPainterPath body = zibShape(QRectF(0, 0, s, s));
    p.fillPath(body, orange());
    p.save();
    // The body is filled a second time through a band from 0.87 s to 0.95 s, which shades only its
    // lower tip and follows the outline exactly. The save and restore around it bring back the
    // previous clip.
    p.setClipRect(QRectF(0, 0.87 * s, s, 0.08 * s));
    p.fillPath(body, deepOrange());
    p.restore();
    paintFace(p, look, m, faceSpecOf(look));
    // The click ring widens from 0.13 s to 0.195 s while its opacity falls from 1 to 0.35. The
    // clamp holds the opacity in range when a spring carries the pulse past an end.
    const double ring = 0.13 * s * (1 + 0.5 * m.pulse);
    p.save();
    p.setOpacity(std::clamp(1 - 0.65 * m.pulse, 0.0, 1.0));
    strokeEllipse(p, centred({0.12 * s, 0.07 * s}, ring, ring), cobalt(), 0.025 * s);
    p.restore();
}

void paintRill(QPainter& p, const CompanionLook& look, const CompanionMotion& m) {
    const double s = look.size;
    const QPointF c(0.5 * s, 0.5 * s);
    fillEllipse(p, centred({0.5 * s, 0.93 * s}, 0.5 * s, 0.07 * s), withOpacity(midnight(), 0.12));
    const double outer = 0.92 * s * (1 + 0.04 * m.pulse);
    strokeEllipse(p, centred(c, outer, outer), withOpacity(cobalt(), 0.35), 0.03 * s);
    const double inner = 0.66 * s * (1 + 0.03 * m.pulse);
    strokeEllipse(p, centred(c, inner, inner), withOpacity(cobalt(), 0.7), 0.035 * s);
    fillEllipse(p, centred(c, 0.42 * s, 0.42 * s), orange());
    p.save();
    // The disc ends at 0.71 s and this band runs from 0.64 s to 0.71 s, so the second fill darkens
    // just the lowest part of the disc.
    p.setClipRect(centred({0.5 * s, 0.675 * s}, 0.42 * s, 0.07 * s));
    fillEllipse(p, centred(c, 0.42 * s, 0.42 * s), deepOrange());
    p.restore();
    paintFace(p, look, m, faceSpecOf(look));
    if (const auto badge = look.readout.streakBadge()) {
        const QString text = QString::fromStdString(*badge);
        QFont font = petRoundedFont(kLayoutPixels, QFont::Bold);
        // Measured at the layout size and brought down to 0.1 s, the size the text is drawn at. At
        // s = 96, an advance of 300 becomes 28.8 points, and the padding makes the capsule 40.32
        // wide.
        const double width = QFontMetricsF(font).horizontalAdvance(text) * 0.1 * s / kLayoutPixels;
        const double height = QFontMetricsF(font).height() * 0.1 * s / kLayoutPixels;
        const QPointF at(0.5 * s, 0.86 * s);
        fillCapsule(p, centred(at, width + 0.12 * s, height + 0.04 * s), cobalt());
        drawCentredText(p, at, text, font, 0.1 * s, Qt::white);
    }
}

void paintThock(QPainter& p, const CompanionLook& look, const CompanionMotion& m) {
    const double s = look.size;
    // Recovers the press shift from the face, so cap, legend and face move as one: 0 at rest, 0.04
    // when pressed.
    const double dy = faceSpecOf(look).leftEye.y() - 0.56;
    // The base does not move. Its lower edge is at 0.91 s and the cap's at 0.77 s, so 0.14 s of
    // the base shows at rest and 0.10 s when pressed.
    fillRounded(p, centred({0.5 * s, 0.6 * s}, 0.66 * s, 0.62 * s), 0.09 * s, deepOrange());
    const QPointF top(0.5 * s, (0.49 + dy) * s);
    fillRounded(p, centred(top, 0.66 * s, 0.56 * s), 0.09 * s, orange());
    p.setPen(strokeOf(withOpacity(cream(), 0.35), 0.012 * s, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(centred(top, 0.56 * s, 0.46 * s), 0.07 * s, 0.07 * s);
    drawCentredText(p, {0.5 * s, (0.33 + dy) * s}, QString::fromStdString(look.readout.clicksLegend()),
                    petMonospacedFont(kLayoutPixels, true), 0.11 * s, cream());
    paintFace(p, look, m, faceSpecOf(look));
}

void paintSpool(QPainter& p, const CompanionLook& look, const CompanionMotion& m) {
    const double s = look.size;
    const QPointF c(0.5 * s, 0.46 * s);
    fillRounded(p, centred({0.5 * s, 0.86 * s}, 0.5 * s, 0.07 * s), 0.03 * s, withOpacity(midnight(), 0.9));
    // The disc and its three spokes turn together. The hub and face are drawn outside this call
    // and stay upright.
    turnedAbout(p, c, 360 * m.reelTurn, [&] {
        fillEllipse(p, centred(c, 0.74 * s, 0.74 * s), cobalt());
        for (int i = 0; i < 3; ++i)
            turnedAbout(p, c, 120.0 * i, [&] {
                // Each spoke runs from 0.14 s to 0.34 s from the centre. The hub, 0.18 s in
                // radius, is painted later and hides the inner ends.
                fillCapsule(p, centred(c + QPointF(0, -0.24 * s), 0.08 * s, 0.2 * s), withOpacity(cream(), 0.9));
            });
    });
    fillEllipse(p, centred(c, 0.36 * s, 0.36 * s), orange());
    paintFace(p, look, m, faceSpecOf(look));
    if (look.recording)
        drawCentredText(p, {0.5 * s, 0.86 * s}, QString::fromStdString(look.readout.recordingText()),
                        petMonospacedFont(kLayoutPixels, true), 0.11 * s, cream());
}

void paintDial(QPainter& p, const CompanionLook& look, const CompanionMotion& m) {
    const double s = look.size;
    const QPointF c(0.5 * s, 0.5 * s);
    const double volume = look.readout.pressVolume;
    // Hand-edited volumes beyond the ends stop there; not a number reads as silence.
    const double v = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    // Maps the volume to a sweep of 270 degrees with straight up in the middle: 0 gives -135, 0.5
    // gives 0 and 1 gives 135.
    const double angle = v * 270 - 135;
    // The number of the last lit tick out of 0 to 10. A volume of 0.34 gives 3 and lights ticks 0
    // to 3; zero volume still lights tick 0 unless muted.
    const int lit = static_cast<int>(std::round(v * 10));
    const bool muted = look.readout.muted;
    fillRounded(p, centred({0.5 * s, 0.9 * s}, 0.62 * s, 0.1 * s), 0.04 * s, withOpacity(midnight(), 0.9));
    // Eleven ticks 27 degrees apart cover the same -135 to 135 as the pointer, so the tenths of
    // the volume line up with them.
    for (int i = 0; i <= 10; ++i)
        turnedAbout(p, c, 27.0 * i - 135, [&] {
            fillCapsule(p, centred(c + QPointF(0, -0.43 * s), 0.018 * s, 0.06 * s),
                        withOpacity(midnight(), i <= lit && !muted ? 0.9 : 0.25));
        });
    fillEllipse(p, centred(c, 0.68 * s, 0.68 * s), muted ? mutedGrey() : orange());
    strokeEllipse(p, centred(c, 0.58 * s, 0.58 * s), withOpacity(cream(), 0.35), 0.012 * s);
    // The pointer keeps showing the set volume while muted; only the ticks and the knob's colour
    // change.
    turnedAbout(p, c, angle, [&] { fillCapsule(p, centred(c + QPointF(0, -0.25 * s), 0.04 * s, 0.16 * s), cream()); });
    paintFace(p, look, m, faceSpecOf(look));
}

void paintConfetti(QPainter& p, double s, double burst) {
    const std::array<QColor, 8> colours{orange(), cobalt(), QColor(Qt::yellow), QColor(Qt::green),
                                        heartPink(), cobalt(), QColor(Qt::yellow), orange()};
    const QPointF c(0.47 * s, 0.45 * s);
    // The count must match the colour array, which is indexed by i.
    for (int i = 0; i < 8; ++i) {
        // Pieces leave at steps of 45 degrees, the first straight up because y runs down.
        const double theta = i / 8.0 * 2 * std::numbers::pi - std::numbers::pi / 2;
        p.save();
        p.setOpacity(std::clamp(1 - burst, 0.0, 1.0));
        // Distance grows with burst while opacity falls. At burst 0.5 the first piece is at (0.47
        // s, 0.20 s), half transparent; at 1 the pieces are fully out and invisible.
        p.translate(c + QPointF(std::cos(theta) * 0.55 * s, std::sin(theta) * 0.5 * s) * burst);
        p.rotate(47.0 * i + 180 * burst);
        fillRounded(p, centred({}, 0.05 * s, 0.025 * s), 0.01 * s, colours[static_cast<size_t>(i)]);
        p.restore();
    }
}

} // namespace petdraw

using namespace petdraw;

QFont petRoundedFont(double pixelSize, int weight) {
    QFont font = cardFont(static_cast<int>(std::lround(pixelSize)), CardWeight::medium);
    // Overrides the medium weight asked of cardFont. The value is cast unchecked, so callers pass
    // QFont weights.
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QFont petMonospacedFont(double pixelSize, bool bold) {
    QFont font(monospacedFamily());
    font.setStyleHint(QFont::Monospace);
    // QFont requires a pixel size above zero, so a size that rounds to 0, such as 0.3, becomes 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The rectangle needs both width and height: the corner calculations divide by the edge lengths,
// which must not be zero.
QPainterPath zibShape(const QRectF& r) {
    struct Corner {
        double x, y, radius;
    };
    // Corners go round in drawing order as fractions of the rectangle; the radii are fractions of
    // its width alone. The third corner is the notch, where the outline bends the other way.
    static constexpr std::array<Corner, 4> kCorners{{{0.20, 0.10, 0.07}, {0.86, 0.50, 0.09}, {0.60, 0.61, 0.05}, {0.49, 0.90, 0.09}}};
    auto point = [&](size_t i) { return QPointF(r.left() + kCorners[i].x * r.width(), r.top() + kCorners[i].y * r.height()); };
    QPainterPath path;
    // Starting midway along the edge from the last corner to the first gives the first arc a
    // straight segment to arrive on. closeSubpath later draws the remaining half of that edge.
    path.moveTo((point(3) + point(0)) / 2);
    for (size_t i = 1; i <= 4; ++i) {
        // The canvas arcTo: a circle of the radius touching both the segment arriving at the
        // corner and the one leaving it; a line to where it touches the first, then the arc.
        const QPointF p0 = path.currentPosition();
        const QPointF p1 = point(i - 1);
        // The remainder wraps the last pass round to the first corner, so the fourth corner's arc
        // leaves towards the start.
        const QPointF p2 = point(i % 4);
        const double radius = kCorners[i - 1].radius * r.width();
        const QPointF a = p0 - p1;
        const QPointF b = p2 - p1;
        const double la = std::hypot(a.x(), a.y());
        const double lb = std::hypot(b.x(), b.y());
        const QPointF ua = a / la;
        const QPointF ub = b / lb;
        // Rounding can push the product of two unit vectors slightly past 1, where acos would
        // return not a number.
        const double cosTheta = std::clamp(ua.x() * ub.x() + ua.y() * ub.y(), -1.0, 1.0);
        const double theta = std::acos(cosTheta);
        // The distance from the corner to both touching points. For a right angle and a radius of
        // 0.09 it is 0.09, and the arc's centre lies 0.09 / sin 45°, about 0.127, along the
        // bisector.
        const double tangent = radius / std::tan(theta / 2);
        const QPointF t1 = p1 + ua * tangent;
        const QPointF t2 = p1 + ub * tangent;
        QPointF bisector = ua + ub;
        bisector /= std::hypot(bisector.x(), bisector.y());
        const QPointF centre = p1 + bisector * (radius / std::sin(theta / 2));
        path.lineTo(t1);
        // Qt measures arc angles counterclockwise while y runs down, hence the negated y
        // difference.
        const auto angleOf = [&](QPointF q) { return std::atan2(-(q.y() - centre.y()), q.x() - centre.x()) * 180 / std::numbers::pi; };
        // The loops below bring the sweep to the short way round, in whichever direction the
        // corner bends. From 170 to -170 degrees the raw difference is -340, which becomes 20.
        double sweep = angleOf(t2) - angleOf(t1);
        while (sweep > 180) sweep -= 360;
        while (sweep < -180) sweep += 360;
        // The arc starts at t1, where the line has just ended, and ends at t2, the starting point
        // for the next corner.
        path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), angleOf(t1), sweep);
    }
    path.closeSubpath();
    return path;
}

namespace petdraw {
// The figure's lift and lean within its square.
QTransform figurePlacement(const CompanionLook& look, const CompanionMotion& m) {
    const double s = look.size;
    QTransform t;
    // QTransform applies the call made last to the points first, so a dizzy figure leans about its
    // base and is then lifted. A full hop at size 96 raises it 11.52 points.
    t.translate(0, -0.12 * s * m.hop);
    if (look.mood == PetMood::dizzy) {
        const QPointF pivot(0.5 * s, s);
        t.translate(pivot.x(), pivot.y());
        // Wobble from 0 to 1 swings the lean from -7 to 7 degrees about the middle of the square's
        // bottom edge.
        t.rotate(-7 + 14 * m.wobble);
        t.translate(-pivot.x(), -pivot.y());
    }
    return t;
}
} // namespace petdraw

void paintCompanion(QPainter& p, QPointF origin, const CompanionLook& look, const CompanionMotion& m) {
    const double s = look.size;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(origin);
    // Passing true combines the placement with the painter's current transform. Without it the
    // origin and the host's own scaling would be lost.
    p.setTransform(figurePlacement(look, m), true);
    // Painted before the figure, so the pieces come out from behind it.
    if (look.mood == PetMood::celebrate) paintConfetti(p, s, m.burst);
    switch (look.companion) {
    case Companion::zib: paintZib(p, look, m); break;
    case Companion::rill: paintRill(p, look, m); break;
    case Companion::thock: paintThock(p, look, m); break;
    case Companion::spool: paintSpool(p, look, m); break;
    case Companion::dial: paintDial(p, look, m); break;
    }
    if (look.mood == PetMood::dozing)
        drawCentredText(p, {0.74 * s, 0.22 * s}, QStringLiteral("z"), petRoundedFont(kLayoutPixels, QFont::Bold), 0.16 * s,
                        cobalt());
    if (look.mood == PetMood::love) {
        const QPointF c(0.5 * s, 0.5 * s);
        p.save();
        // The scaling is about the square's centre, not the heart's, so the heart drifts outwards
        // as it grows: from about (0.73 s, 0.21 s) at pulse 0 to (0.80 s, 0.13 s) at pulse 1.
        const double k = 0.9 + 0.25 * m.pulse;
        p.translate(c);
        p.scale(k, k);
        p.translate(-c);
        drawSymbol(p, "heart.fill", {0.76 * s, 0.18 * s}, 0.12 * s, heartPink());
        p.restore();
    }
    // Drawn after the figure for any companion and mood, so the mark lies on top, and inside the
    // placement, so it hops and leans along.
    if (look.recording) {
        const QPointF at(0.84 * s, 0.74 * s);
        fillRounded(p, centred(at, 0.2 * s, 0.13 * s), 0.05 * s, Qt::red);
        fillEllipse(p, centred(at, 0.06 * s, 0.06 * s), Qt::white);
    }
    p.restore();
}

QRectF companionEyesRect(const CompanionLook& look, const CompanionMotion& m) {
    const FaceSpec f = faceSpecOf(look);
    const double s = look.size;
    const double k = s * f.scale;
    // Half the largest eye of any kind (wide, a pulsing heart, a turning spiral), the pupil at its
    // farthest inside it.
    const double halfW = 0.075 * k;
    // The wide eye reaches 0.072 k above and below its centre and the heart's box about 0.062 k at
    // full pulse. Enlarging an eye in paintFace means checking these two halves again.
    const double halfH = 0.08 * k;
    QRectF eyes;
    for (QPointF c : {f.leftEye, f.rightEye})
        eyes |= QRectF(c.x() * s - halfW, c.y() * s - halfH, 2 * halfW, 2 * halfH);
    // mapRect returns the upright box around the turned rectangle, so the result still covers both
    // eyes during the dizzy lean.
    return figurePlacement(look, m).mapRect(eyes);
}

std::optional<QPoint> companionPupilPixels(const CompanionLook& look) {
    if (!moodShowsPupils(look.mood)) return std::nullopt;
    const double g = look.pupilGrid > 0 ? look.pupilGrid : 1;
    const QPointF shift = pupilShiftOf(look, faceSpecOf(look));
    // With a grid set, the shift is already a whole number of device pixels, and lround only
    // removes floating-point residue. With none, the grid of 1 rounds the exact shift to whole
    // points.
    return QPoint(static_cast<int>(std::lround(shift.x() * g)), static_cast<int>(std::lround(shift.y() * g)));
}

std::string companionAccessibleName(Companion companion, PetMood mood) {
    std::string title(petMoodTitle(mood));
    // The cast is needed because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& ch : title) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return std::string(CompanionTexts::displayName(companion)) + ", the tocka companion, " + title;
}

namespace petdraw {
// The floor keeps small bubbles readable: size 96 gives 11.52, while size 64 would give 7.68 and
// gets 11.
double bubbleFontPixels(double size) { return std::max(0.12 * size, 11.0); }
QRectF bubbleTextRect(const QString& text, double size) {
    const double px = bubbleFontPixels(size);
    const double k = px / kLayoutPixels;
    const QFontMetricsF metrics(petRoundedFont(kLayoutPixels, QFont::Medium));
    // The wrapping width is 1.8 sizes, leaving 0.2 for the padding petBubbleSize adds, and is
    // converted to layout pixels. At size 96 it is 172.8 / 0.1152 = 1500.
    const double maxWidth = (2 * size - 0.2 * size) / k;
    const QRectF r = metrics.boundingRect(QRectF(0, 0, maxWidth, 1e6), Qt::TextWordWrap | Qt::AlignHCenter, text);
    // Rounded up before scaling, so the drawn text has at least its measured width and does not
    // wrap differently.
    return {0, 0, std::ceil(r.width()) * k, std::ceil(r.height()) * k};
}
} // namespace petdraw

QSizeF petBubbleSize(const std::string& line, double size) {
    const QRectF text = bubbleTextRect(QString::fromStdString(line), size);
    // The padding must equal the insets in paintPetBubble, 0.1 of the size left and right and 0.06
    // above and below, or the text area would no longer fit the text.
    return {text.width() + 0.2 * size, text.height() + 0.12 * size};
}

void paintPetBubble(QPainter& p, const QRectF& rect, const std::string& line, double size, double shown) {
    shown = std::clamp(shown, 0.0, 1.0);
    if (shown <= 0) return;
    if (shown < 1) {
        // Faded as one layer: the outline and the text must not let the fill show through.
        const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        // Sized in device pixels, rounded up so a fractional edge is not cut off. The ratio set
        // next lets the layer be drawn in points and keeps it sharp.
        QImage layer(QSize(static_cast<int>(std::ceil(rect.width() * ratio)), static_cast<int>(std::ceil(rect.height() * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the layer is used as a source image. The
            // nested call passes 1 for shown, so it takes the direct path and does not recurse
            // again.
            QPainter lp(&layer);
            paintPetBubble(lp, QRectF(QPointF(0, 0), rect.size()), line, size, 1);
        }
        const double scale = 0.9 + 0.1 * shown;
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Multiplied into the current opacity, so a fade already set by the caller is kept.
        p.setOpacity(p.opacity() * shown);
        p.translate(rect.center());
        p.scale(scale, scale);
        p.translate(-rect.center());
        p.drawImage(rect.topLeft(), layer);
        p.restore();
        return;
    }
    const QString text = QString::fromStdString(line);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 31), 1));
    p.setBrush(cream());
    const double radius = 0.12 * size;
    // Half a point inwards on each side keeps the one-point outline inside rect, and so inside the
    // layer when fading.
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    const double k = bubbleFontPixels(size) / kLayoutPixels;
    const QRectF inner = rect.adjusted(0.1 * size, 0.06 * size, -0.1 * size, -0.06 * size);
    p.translate(inner.topLeft());
    p.scale(k, k);
    // Must be the font and weight bubbleTextRect measured with; otherwise lines could break
    // elsewhere and overrun the bubble.
    p.setFont(petRoundedFont(kLayoutPixels, QFont::Medium));
    p.setPen(midnight());
    p.drawText(QRectF(0, 0, inner.width() / k, inner.height() / k), Qt::TextWordWrap | Qt::AlignCenter, text);
    p.restore();
}

} // namespace tocka
