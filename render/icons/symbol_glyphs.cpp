/*
 * Turns a symbol's name into a one-colour vector drawing inside any box. The table of names and
 * drawing functions is the shared state: the name check, the name listing and the drawing call
 * read it, and it is constant, so nothing has to be set up first. The drawing call moves and
 * scales the painter so that the box's centred square becomes the 20 × 20 grid, looks the name up,
 * and hands painter and ink to the function found. Those functions change pen, brush and sometimes
 * the transform without undoing it, relying on the save and restore around them. An unknown name
 * gets a placeholder picture and a false result.
 */
#include "render/icons/symbol_glyphs.h"

#include <cmath>
#include <functional>

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace tocka {

namespace {

// Glyphs are designed on a 20 × 20 grid and scaled to the box.
constexpr double kGrid = 20;

QPen strokePen(const QColor& ink, double width) {
    QPen pen(ink, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Fills a disc of radius 8.5 with a mark left out of it, so whatever lies behind the glyph shows
// through the mark and no second colour is needed. The callback receives an empty path and adds
// centre lines in grid coordinates; their thickness comes from the stroker here. The painter's pen
// and brush are neither used nor changed.
void filledCircleWith(QPainter& p, const QColor& ink, const std::function<void(QPainterPath&)>& cutOut) {
    QPainterPath disc;
    disc.addEllipse(QPointF(10, 10), 8.5, 8.5);
    QPainterPath mark;
    cutOut(mark);
    // Subtracting the bare mark would take out the area it encloses, which is nothing for a single
    // line. Stroking it first gives it a body 2.2 wide with rounded ends, and that body is what
    // gets cut.
    QPainterPathStroker stroker;
    stroker.setWidth(2.2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.fillPath(disc.subtracted(stroker.createStroke(mark)), ink);
}

// A microphone: its capsule (filled, or outlined), the holder's arc under it and the stem. Leaves
// the painter with the 1.5 stroke pen and no brush.
void microphone(QPainter& p, const QColor& ink, bool filled) {
    // The filled capsule has no pen and measures exactly 6 × 10.5. The outlined one grows by half
    // its pen, 0.75 on each side, which matters when something is placed close beside it.
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
    } else {
        p.setPen(strokePen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
    }
    // The corner radius of 3 is half the width of 6, so both ends become half circles.
    p.drawRoundedRect(QRectF(7, 2, 6, 10.5), 3, 3);
    // Set again for both cases, because the filled branch has switched the pen off and the arc and
    // stem would not appear.
    p.setPen(strokePen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // QPainter counts angles in sixteenths of a degree, counterclockwise from three o'clock, hence
    // the factor 16. From 200° over 140° the arc runs to 340° through the bottom, where it reaches
    // y = 5 + 10.5 = 15.5; the stem starts at 15.6 and so touches it.
    p.drawArc(QRectF(4.5, 5, 11, 10.5), 200 * 16, 140 * 16);
    p.drawLine(QPointF(10, 15.6), QPointF(10, 18));
}

using Drawing = void (*)(QPainter&, const QColor&);

// The name is a view of a string literal, which lives as long as the program. The drawing is a
// plain function pointer, so a lambda in the table can't capture anything: whatever it needs has
// to come through the painter and the ink. It may assume that the painter is already scaled to the
// grid, with (10, 10) in the middle.
struct Entry {
    std::string_view symbol;
    Drawing draw;
};

// The one list of symbols: every symbol name the app shows has its drawing here.
const Entry kGlyphs[] = {
    {"lock.shield",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         // The painter arrives with whatever brush the caller had set, so an outlined shape has to
         // clear it or its inside would be filled.
         p.setBrush(Qt::NoBrush);
         QPainterPath shield;
         shield.moveTo(10, 1.8);
         shield.cubicTo(12.5, 3.4, 14.8, 4, 17, 4);
         shield.cubicTo(17, 11.5, 14.5, 16, 10, 18.4);
         shield.cubicTo(5.5, 16, 3, 11.5, 3, 4);
         shield.cubicTo(5.2, 4, 7.5, 3.4, 10, 1.8);
         p.drawPath(shield);
         p.setPen(strokePen(ink, 1.3));
         // The padlock's shackle: 0° to 180° is the upper half of an ellipse whose middle is at y
         // = 6.2 + 2.3 = 8.5. The two short legs therefore start at y = 8.5, at the ellipse's left
         // and right ends, x = 8 and 12.
         p.drawArc(QRectF(8, 6.2, 4, 4.6), 0, 180 * 16);
         p.drawLine(QPointF(8, 8.5), QPointF(8, 9.6));
         p.drawLine(QPointF(12, 8.5), QPointF(12, 9.6));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // The lock's body starts at y = 9.4, a little above the legs' ends at 9.6, so that no gap
         // opens between them.
         p.drawRoundedRect(QRectF(6.8, 9.4, 6.4, 4.8), 1, 1);
     }},
    {"checkmark.circle.fill",
     [](QPainter& p, const QColor& ink) {
         filledCircleWith(p, ink, [](QPainterPath& m) {
             m.moveTo(6, 10.3);
             m.lineTo(8.8, 13);
             m.lineTo(14, 7.2);
         });
     }},
    {"xmark.circle.fill",
     [](QPainter& p, const QColor& ink) {
         filledCircleWith(p, ink, [](QPainterPath& m) {
             // Two separate subpaths: without the second moveTo the stroker would also cut a line
             // joining the two diagonals.
             m.moveTo(7, 7);
             m.lineTo(13, 13);
             m.moveTo(13, 7);
             m.lineTo(7, 13);
         });
     }},
    {"exclamationmark.triangle.fill",
     [](QPainter& p, const QColor& ink) {
         QPainterPath triangle;
         triangle.moveTo(10, 2);
         triangle.lineTo(18.5, 17.5);
         triangle.lineTo(1.5, 17.5);
         triangle.closeSubpath();
         QPainterPath bar;
         bar.addRoundedRect(QRectF(9, 6.5, 2, 6.5), 1, 1);
         QPainterPath dot;
         dot.addEllipse(QPointF(10, 15), 1.2, 1.2);
         // The stroke around the triangle is joined to the triangle itself, which grows it by 0.8
         // on all sides and rounds its sharp corners. The stroke alone would be a hollow outline.
         QPainterPathStroker round;
         round.setWidth(1.6);
         round.setJoinStyle(Qt::RoundJoin);
         const QPainterPath shape = triangle.united(round.createStroke(triangle));
         // The bar ends at y = 13 and the dot begins at 15 - 1.2 = 13.8, so 0.8 of ink stays
         // between the two holes and the exclamation mark reads as two parts.
         p.fillPath(shape.subtracted(bar).subtracted(dot), ink);
     }},
    {"plus",
     [](QPainter& p, const QColor& ink) {
         // Only lines follow, and lines are never filled, so the brush can stay as it is.
         p.setPen(strokePen(ink, 1.8));
         p.drawLine(QPointF(10, 3.5), QPointF(10, 16.5));
         p.drawLine(QPointF(3.5, 10), QPointF(16.5, 10));
     }},
    {"minus.circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
         p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
     }},
    {"play.circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
         QPainterPath play;
         // The triangle's corners average to x = (8.3 + 13.8 + 8.3) / 3, about 10.1. Its weight
         // therefore sits in the ring's middle, though its bounding box lies to the right of it.
         play.moveTo(8.3, 6.8);
         play.lineTo(13.8, 10);
         play.lineTo(8.3, 13.2);
         play.closeSubpath();
         p.setPen(Qt::NoPen);
         p.fillPath(play, ink);
     }},
    {"play.fill",
     [](QPainter& p, const QColor& ink) {
         QPainterPath play;
         play.moveTo(5.5, 3.5);
         play.lineTo(16, 10);
         play.lineTo(5.5, 16.5);
         play.closeSubpath();
         p.setPen(Qt::NoPen);
         p.fillPath(play, ink);
     }},
    {"pencil",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath body;
         body.moveTo(13.5, 3.5);
         body.lineTo(16.5, 6.5);
         body.lineTo(7, 16);
         body.lineTo(3.5, 16.5);
         body.lineTo(4, 13);
         body.closeSubpath();
         p.drawPath(body);
         // The band below the pencil's blunt end. It is the end edge moved by (-2, +2), along the
         // shaft, so it stays parallel to that edge and its ends lie exactly on the two long
         // sides.
         p.drawLine(QPointF(11.5, 5.5), QPointF(14.5, 8.5));
     }},
    {"folder",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath folder;
         // The outline runs clockwise from the top left. The slanted step from (7.5, 5) to (9,
         // 6.8) forms the tab, and the rest of the top edge stays at the lower level.
         folder.moveTo(2.5, 5);
         folder.lineTo(7.5, 5);
         folder.lineTo(9, 6.8);
         folder.lineTo(17.5, 6.8);
         folder.lineTo(17.5, 15.5);
         folder.lineTo(2.5, 15.5);
         folder.closeSubpath();
         p.drawPath(folder);
     }},
    {"rectangle.portrait",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(5.5, 2.5, 9, 15), 1.8, 1.8);
     }},
    {"film",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(3, 3, 14, 14), 1.5, 1.5);
         p.drawLine(QPointF(6.5, 3), QPointF(6.5, 17));
         p.drawLine(QPointF(13.5, 3), QPointF(13.5, 17));
         p.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
         // The rungs that divide the two side strips into perforations. The middle one, at y = 10,
         // continues the line across the picture area, so the three pieces read as one line over
         // the full width.
         for (double y : {5.8, 10.0, 14.2}) {
             p.drawLine(QPointF(3, y), QPointF(6.5, y));
             p.drawLine(QPointF(13.5, y), QPointF(17, y));
         }
     }},
    {"circle.circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
         p.drawEllipse(QPointF(10, 10), 3.6, 3.6);
     }},
    {"circle.hexagongrid",
     [](QPainter& p, const QColor& ink) {
         // A ring around seven dots: one in the middle, six on a hexagon about it.
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(10, 10), 1.3, 1.3);
         // Steps of 60° on a circle of radius 4.2. The dots reach out to 4.2 + 1.3 = 5.5 while the
         // ring's inner edge is at 7.8 - 0.75 = 7.05, which keeps them clear of it.
         for (int i = 0; i < 6; ++i) {
             const double a = i * 3.14159265358979 / 3;
             p.drawEllipse(QPointF(10 + 4.2 * std::cos(a), 10 + 4.2 * std::sin(a)), 1.3, 1.3);
         }
     }},
    {"chart.bar",
     [](QPainter& p, const QColor& ink) {
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // The three bars stand on one base line: top plus height is 17 for each of them (10 + 7,
         // 4 + 13, 7.5 + 9.5). When changing a bar's height, move its top by the same amount.
         p.drawRoundedRect(QRectF(3, 10, 3.4, 7), 1, 1);
         p.drawRoundedRect(QRectF(8.3, 4, 3.4, 13), 1, 1);
         p.drawRoundedRect(QRectF(13.6, 7.5, 3.4, 9.5), 1, 1);
     }},
    {"pawprint",
     [](QPainter& p, const QColor& ink) {
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // The large pad comes first, then four toes mirrored about x = 10: 4.3 pairs with 15.7
         // and 7.6 with 12.4.
         p.drawEllipse(QPointF(10, 13.2), 4.2, 3.6);
         p.drawEllipse(QPointF(4.3, 8.8), 1.8, 2.2);
         p.drawEllipse(QPointF(7.6, 5.2), 1.8, 2.3);
         p.drawEllipse(QPointF(12.4, 5.2), 1.8, 2.3);
         p.drawEllipse(QPointF(15.7, 8.8), 1.8, 2.2);
     }},
    {"hand.raised",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath hand;
         // Four fingers as separate open lines whose round caps make the fingertips, then the
         // palm. The palm starts at the foot of the first finger, (5.5, 11), and finishes at the
         // foot of the last, (13.9, 10.5), so it joins them without a seam.
         hand.moveTo(5.5, 11);
         hand.lineTo(5.5, 6);
         hand.moveTo(8.3, 10);
         hand.lineTo(8.3, 3.5);
         hand.moveTo(11.1, 10);
         hand.lineTo(11.1, 3.2);
         hand.moveTo(13.9, 10.5);
         hand.lineTo(13.9, 5);
         hand.moveTo(5.5, 11);
         hand.cubicTo(5.5, 16, 8, 18, 10.5, 18);
         hand.cubicTo(14, 18, 15.5, 15.5, 16.5, 11.5);
         hand.lineTo(13.9, 10.5);
         p.drawPath(hand);
     }},
    {"mic.fill", [](QPainter& p, const QColor& ink) { microphone(p, ink, true); }},
    {"mic.slash",
     [](QPainter& p, const QColor& ink) {
         microphone(p, ink, false);
         // Drawn with the 1.5 pen that the microphone leaves behind, so the slash has the same
         // weight as the outline. It depends on being drawn after it.
         p.drawLine(QPointF(3.5, 3), QPointF(16.5, 17));
     }},
    {"trash",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(3.5, 5), QPointF(16.5, 5));
         p.drawLine(QPointF(8, 5), QPointF(8.5, 2.8));
         p.drawLine(QPointF(8.5, 2.8), QPointF(11.5, 2.8));
         p.drawLine(QPointF(11.5, 2.8), QPointF(12, 5));
         QPainterPath can;
         // The can is left open at the top: both of its upper ends lie on the lid's line at y = 5,
         // which closes the shape. Closing the path would stroke that edge twice.
         can.moveTo(5, 5);
         can.lineTo(6, 17.5);
         can.lineTo(14, 17.5);
         can.lineTo(15, 5);
         p.drawPath(can);
         p.drawLine(QPointF(8.5, 8), QPointF(8.8, 14.5));
         p.drawLine(QPointF(11.5, 8), QPointF(11.2, 14.5));
     }},
    {"cursorarrow.click.2",
     [](QPainter& p, const QColor& ink) {
         QPainterPath arrow;
         // The path starts at the arrow's tip, (7.5, 6.5), which is also the point the four ticks
         // below are arranged around.
         arrow.moveTo(7.5, 6.5);
         arrow.lineTo(7.5, 18);
         arrow.lineTo(10.3, 15.2);
         arrow.lineTo(12.3, 19);
         arrow.lineTo(14, 18.2);
         arrow.lineTo(12.1, 14.5);
         arrow.lineTo(16, 14.2);
         arrow.closeSubpath();
         p.setPen(strokePen(ink, 1.3));
         p.setBrush(Qt::NoBrush);
         p.drawPath(arrow);
         // Ticks above, to the left and on the two upper diagonals of the tip; the arrow itself
         // fills the space below and to the right. The diagonals mirror each other about x = 7.5:
         // 3.9 and 11.1 are both 3.6 away from it.
         p.drawLine(QPointF(7.5, 1.5), QPointF(7.5, 3.5));
         p.drawLine(QPointF(2.5, 6.5), QPointF(4.5, 6.5));
         p.drawLine(QPointF(3.9, 2.9), QPointF(5.3, 4.3));
         p.drawLine(QPointF(11.1, 2.9), QPointF(9.7, 4.3));
     }},
    {"square.grid.2x2",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         // The tiles cover 3 to 9 and 11 to 17 in both directions, symmetrical about 10. Half a
         // pen on either side narrows the gap of 2 between them to 0.5, so a thicker pen would
         // soon make them touch.
         for (double x : {3.0, 11.0})
             for (double y : {3.0, 11.0}) p.drawRoundedRect(QRectF(x, y, 6, 6), 1.5, 1.5);
     }},
    {"chevron.left.forwardslash.chevron.right",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         // Polylines, unlike polygons, are not closed, which keeps the brackets open. The right
         // one is the left one mirrored about x = 10.
         p.drawPolyline(QPolygonF{QPointF(6, 5.5), QPointF(1.8, 10), QPointF(6, 14.5)});
         p.drawPolyline(QPolygonF{QPointF(14, 5.5), QPointF(18.2, 10), QPointF(14, 14.5)});
         p.drawLine(QPointF(11.6, 3.8), QPointF(8.4, 16.2));
     }},
    {"cup.and.saucer",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath cup;
         cup.moveTo(3.5, 6.5);
         cup.lineTo(13.5, 6.5);
         cup.lineTo(13.5, 10);
         cup.cubicTo(13.5, 13.3, 11.3, 14.6, 8.5, 14.6);
         cup.cubicTo(5.7, 14.6, 3.5, 13.3, 3.5, 10);
         cup.closeSubpath();
         p.drawPath(cup);
         // From -90° over 180° this is the right half of the ellipse, bottom to top, and forms the
         // handle. Its ends are at x = 14.3, and the round caps carry them into the cup's side,
         // whose stroke ends at 14.25.
         p.drawArc(QRectF(11.8, 7.2, 5, 4.4), -90 * 16, 180 * 16);
         p.drawLine(QPointF(2.2, 17.3), QPointF(17.3, 17.3));
         p.drawLine(QPointF(7, 2), QPointF(7, 4));
         p.drawLine(QPointF(10, 2), QPointF(10, 4));
     }},
    {"cup.and.saucer.fill",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         // The cup is both filled and stroked in the same ink. Keeping the stroke makes its
         // silhouette exactly as large as that of the outlined cup, so exchanging one symbol for
         // the other shifts nothing.
         p.setBrush(ink);
         QPainterPath cup;
         cup.moveTo(3.5, 6.5);
         cup.lineTo(13.5, 6.5);
         cup.lineTo(13.5, 10);
         cup.cubicTo(13.5, 13.3, 11.3, 14.6, 8.5, 14.6);
         cup.cubicTo(5.7, 14.6, 3.5, 13.3, 3.5, 10);
         cup.closeSubpath();
         p.drawPath(cup);
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(11.8, 7.2, 5, 4.4), -90 * 16, 180 * 16);
         p.drawLine(QPointF(2.2, 17.3), QPointF(17.3, 17.3));
         p.drawLine(QPointF(7, 2), QPointF(7, 4));
         p.drawLine(QPointF(10, 2), QPointF(10, 4));
     }},
    {"figure.walk",
     [](QPainter& p, const QColor& ink) {
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(11.2, 3), 1.9, 1.9);
         p.setPen(strokePen(ink, 1.8));
         p.setBrush(Qt::NoBrush);
         // The torso. Its lower end, (9.2, 11.6), is the first point of both legs, and the arms
         // start at (10.4, 7.2), which lies practically on this line; moving the torso means
         // moving those points too.
         p.drawLine(QPointF(10.6, 6.4), QPointF(9.2, 11.6));
         p.drawPolyline(QPolygonF{QPointF(9.2, 11.6), QPointF(6.8, 14.8), QPointF(5.2, 18.2)});
         p.drawPolyline(QPolygonF{QPointF(9.2, 11.6), QPointF(11.8, 14.4), QPointF(12.8, 18.2)});
         p.drawPolyline(QPolygonF{QPointF(10.4, 7.2), QPointF(7.4, 9.8)});
         p.drawPolyline(QPolygonF{QPointF(10.4, 7.2), QPointF(12.4, 9.6), QPointF(14.6, 10.4)});
     }},
    {"sparkles",
     [](QPainter& p, const QColor& ink) {
         // Four-pointed stars with curved sides: a large one and two small ones.
         const auto star = [&p, &ink](double x, double y, double r) {
             // Each of the four sides is a curve whose control point is the star's centre, which
             // pulls the side inwards and leaves sharp points at distance r above, right, below
             // and left.
             QPainterPath path;
             path.moveTo(x, y - r);
             path.quadTo(x, y, x + r, y);
             path.quadTo(x, y, x, y + r);
             path.quadTo(x, y, x - r, y);
             path.quadTo(x, y, x, y - r);
             p.fillPath(path, ink);
         };
         // The arguments are centre x, centre y and the reach of the points. The large star's
         // points reach from 1.2 to 14.8 across, and the two small ones sit to its right, above
         // and below.
         star(8, 11.5, 6.8);
         star(15.3, 4.6, 3.3);
         star(15.6, 15.4, 2.4);
     }},
    {"star",
     [](QPainter& p, const QColor& ink) {
         // Five points, outlined.
         QPolygonF outline;
         // Ten corners, 36° apart, alternate between the outer radius 8.4 and the inner radius
         // 3.6.
         for (int i = 0; i < 10; ++i) {
             const double r = i % 2 == 0 ? 8.4 : 3.6;
             // Starting at -90° puts the first point straight up, since y grows downwards. The
             // centre is at 10.8 rather than 10 because a star reaches farther up than down: its
             // top is at 10.8 - 8.4 = 2.4, its lower points at 10.8 + 8.4 × cos 36°, about 17.6,
             // and those two lie evenly about 10.
             const double angle = -M_PI / 2 + i * M_PI / 5;
             outline << QPointF(10 + r * std::cos(angle), 10.8 + r * std::sin(angle));
         }
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawPolygon(outline);
     }},
    {"xmark",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.8));
         p.drawLine(QPointF(5, 5), QPointF(15, 15));
         p.drawLine(QPointF(15, 5), QPointF(5, 15));
     }},
    {"magnifyingglass",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.7));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(8.5, 8.5), 5.3, 5.3);
         // The handle is thicker than the rim. It begins about 5.8 from the lens's centre, inside
         // the rim's outer edge at 5.3 + 0.85 = 6.15, so the two overlap.
         p.setPen(strokePen(ink, 2.2));
         p.drawLine(QPointF(12.6, 12.6), QPointF(17, 17));
     }},
    {"pin",
     [](QPainter& p, const QColor& ink) {
         // A push pin leaning right: its head outlined, its needle a line.
         p.translate(10, 10);
         // With the origin already moved to the middle, the turn is about the glyph's centre, and
         // what follows is given relative to that centre, with the pin upright. A positive angle
         // turns clockwise on screen. The transform is left changed and is undone by the restore
         // in drawSymbolGlyph.
         p.rotate(40);
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(-3.2, -8.5, 6.4, 9), 1.5, 1.5);
         p.drawLine(QPointF(-5.6, 0.5), QPointF(5.6, 0.5));
         p.drawLine(QPointF(0, 0.5), QPointF(0, 8.5));
     }},
    {"pin.fill",
     [](QPainter& p, const QColor& ink) {
         // The same shapes and angle as the outlined pin, with only the brush different. Change
         // both together, or the pin will jump when an interface swaps one for the other.
         p.translate(10, 10);
         p.rotate(40);
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(ink);
         p.drawRoundedRect(QRectF(-3.2, -8.5, 6.4, 9), 1.5, 1.5);
         p.drawLine(QPointF(-5.6, 0.5), QPointF(5.6, 0.5));
         p.drawLine(QPointF(0, 0.5), QPointF(0, 8.5));
     }},
    {"checkmark.circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 8, 8);
         p.setPen(strokePen(ink, 1.8));
         // The tick's stroke is heavier than the ring's, 1.8 against 1.5, and its ends stay well
         // inside the ring of radius 8.
         p.drawPolyline(QPolygonF{QPointF(6.2, 10.3), QPointF(8.9, 13), QPointF(13.8, 7.4)});
     }},
    {"circle.fill",
     [](QPainter& p, const QColor& ink) {
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(10, 10), 7, 7);
     }},
    {"circle.dotted",
     [](QPainter& p, const QColor& ink) {
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // Twelve dots 30° apart on radius 7. Neighbouring centres are 2 × 7 × sin 15°, about 3.6,
         // apart and a dot is 2.2 wide, which leaves gaps of about 1.4.
         for (int i = 0; i < 12; ++i) {
             const double angle = i * M_PI / 6;
             p.drawEllipse(QPointF(10 + 7 * std::cos(angle), 10 + 7 * std::sin(angle)), 1.1, 1.1);
         }
     }},
    {"circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
     }},
    {"record.circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // The ring's inner edge is at 7.8 - 0.8 = 7, so a dot of radius 4.4 leaves a clear band
         // 2.6 wide. That band is what tells this symbol from a plain filled disc at small sizes.
         p.drawEllipse(QPointF(10, 10), 4.4, 4.4);
     }},
    {"smallcircle.filled.circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // Same ring as record.circle with a dot of radius 2.4 instead of 4.4. The two symbols
         // differ in nothing else, so their dot sizes need to stay clearly apart.
         p.drawEllipse(QPointF(10, 10), 2.4, 2.4);
     }},
    {"info.circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
         p.setPen(strokePen(ink, 1.9));
         // The round cap lifts the stem's top to 9 - 0.95 = 8.05, while the dot ends at 6.2 + 1.2
         // = 7.4. The remaining gap of 0.65 is narrow: a wider pen here would join the dot to the
         // stem.
         p.drawLine(QPointF(10, 9), QPointF(10, 14));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(10, 6.2), 1.2, 1.2);
     }},
    {"scope",
     [](QPainter& p, const QColor& ink) {
         // A sight: a ring, a dot in its middle and four ticks crossing the ring.
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
         // The ring crosses this tick at y = 10 - 6.5 = 3.5, so the tick sticks out by 2 and
         // reaches in by 2.5. The other three are the same tick on the other sides.
         p.drawLine(QPointF(10, 1.5), QPointF(10, 6));
         p.drawLine(QPointF(10, 14), QPointF(10, 18.5));
         p.drawLine(QPointF(1.5, 10), QPointF(6, 10));
         p.drawLine(QPointF(14, 10), QPointF(18.5, 10));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(10, 10), 1.4, 1.4);
     }},
    {"gearshape",
     [](QPainter& p, const QColor& ink) {
         // Eight square-ended teeth around a ring, with a round hole.
         QPainterPath gear;
         gear.addEllipse(QPointF(10, 10), 6.3, 6.3);
         for (int i = 0; i < 8; ++i) {
             // The tooth is built upright around the origin. Because the translation is set before
             // the rotation, a point is first turned about the origin and then moved to the grid's
             // centre; the other order would swing the teeth around the grid's corner.
             QTransform turn;
             turn.translate(10, 10);
             turn.rotate(i * 45.0);
             QPainterPath tooth;
             // The tooth spans 4.9 to 8.9 from the centre and the disc ends at 6.3. The overlap of
             // 1.4 lets the union fuse them into one shape, with 2.6 of the tooth standing out.
             tooth.addRoundedRect(QRectF(-1.7, -8.9, 3.4, 4), 0.8, 0.8);
             gear = gear.united(turn.map(tooth));
         }
         // Cut out last, from the finished union. Its radius of 2.8 stays inside the 4.9 at which
         // the teeth begin, so the hole is a full circle.
         QPainterPath hole;
         hole.addEllipse(QPointF(10, 10), 2.8, 2.8);
         p.fillPath(gear.subtracted(hole), ink);
     }},
    {"speaker.wave.2",
     [](QPainter& p, const QColor& ink) {
         QPainterPath speaker;
         speaker.moveTo(2.5, 7.5);
         speaker.lineTo(5.5, 7.5);
         speaker.lineTo(9.5, 3.8);
         speaker.lineTo(9.5, 16.2);
         speaker.lineTo(5.5, 12.5);
         speaker.lineTo(2.5, 12.5);
         speaker.closeSubpath();
         // The speaker is filled and also stroked, which rounds its corners and makes it 0.65
         // larger all round.
         p.setPen(strokePen(ink, 1.3));
         p.setBrush(ink);
         p.drawPath(speaker);
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         // Both waves are centred on three o'clock, -50° to 50° and -55° to 55°, and so open
         // evenly up and down. Both ellipses have their middle at y = 10, level with the middle of
         // the speaker.
         p.drawArc(QRectF(7.8, 6.2, 6, 7.6), -50 * 16, 100 * 16);
         p.drawArc(QRectF(7.6, 3.2, 10.4, 13.6), -55 * 16, 110 * 16);
     }},
    {"hand.tap",
     [](QPainter& p, const QColor& ink) {
         // A pointing finger over the rest of the hand, with a tap's ripple above the tip.
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         QPainterPath hand;
         // The outline starts on the finger's left side and comes back to the same x at y = 13.9.
         // It is left open, and the two round caps of 0.7 cover the 0.9 between start and end.
         hand.moveTo(7.2, 13);
         hand.lineTo(7.2, 6.6);
         // The fingertip: both control points are straight above the finger's sides, which gives a
         // smooth dome that leaves the sides without a kink.
         hand.cubicTo(7.2, 5.2, 9.8, 5.2, 9.8, 6.6);
         hand.lineTo(9.8, 11);
         hand.lineTo(14.2, 11.8);
         hand.cubicTo(15.6, 12.1, 16.2, 13, 16, 14.4);
         hand.lineTo(15.4, 18.6);
         hand.lineTo(8.6, 18.6);
         hand.lineTo(5, 14.8);
         hand.cubicTo(4.2, 13.9, 5.4, 12.6, 6.4, 13.3);
         hand.lineTo(7.2, 13.9);
         p.drawPath(hand);
         p.setPen(strokePen(ink, 1.2));
         // The arc runs from 25° to 155° about (8.5, 5.1). That x is the middle of the finger,
         // halfway between 7.2 and 9.8, so the ripple sits squarely over the tip.
         p.drawArc(QRectF(4.7, 1.3, 7.6, 7.6), 25 * 16, 130 * 16);
     }},
    {"app.badge",
     [](QPainter& p, const QColor& ink) {
         // An app tile with a badge on its top-right corner, the tile cut back around it.
         QPainterPath tile;
         tile.addRoundedRect(QRectF(2.5, 4, 13.5, 13.5), 3.2, 3.2);
         QPainterPathStroker outline;
         outline.setWidth(1.5);
         // The outline is turned into an area because a stroke drawn directly could not have a
         // piece removed from it.
         QPainterPath ring = outline.createStroke(tile);
         QPainterPath room;
         // The clearing has the badge's centre and a radius of 4.3 against the badge's 2.8,
         // leaving an empty ring of 1.5 between tile and badge. The centre is written twice; move
         // both together.
         room.addEllipse(QPointF(15.3, 4.7), 4.3, 4.3);
         p.fillPath(ring.subtracted(room), ink);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(15.3, 4.7), 2.8, 2.8);
     }},
    {"phone",
     [](QPainter& p, const QColor& ink) {
         // A handset seen from the side: two rounded ends joined by a curved grip.
         QPainterPath handset;
         // The outline goes from the upper end along the inner side of the grip to the lower end
         // and returns by the long outer curve to its first point.
         handset.moveTo(4.6, 2.4);
         handset.lineTo(7, 2.2);
         handset.lineTo(8.6, 6.6);
         handset.lineTo(6.6, 8.4);
         handset.cubicTo(7.6, 10.6, 9.4, 12.4, 11.6, 13.4);
         handset.lineTo(13.4, 11.4);
         handset.lineTo(17.8, 13);
         handset.lineTo(17.6, 15.4);
         handset.cubicTo(17.4, 16.8, 16.2, 17.8, 14.8, 17.7);
         handset.cubicTo(8.4, 17.2, 2.8, 11.6, 2.3, 5.2);
         handset.cubicTo(2.2, 3.8, 3.2, 2.6, 4.6, 2.4);
         handset.closeSubpath();
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawPath(handset);
     }},
    {"arrow.triangle.2.circlepath",
     [](QPainter& p, const QColor& ink) {
         // Two arcs chasing each other round a circle, each ending in a solid arrowhead.
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         const QRectF ring(3.5, 3.5, 13, 13);
         // The arcs cover 20° to 150° and 200° to 330°, half a turn apart, which leaves two
         // openings of 50°.
         p.drawArc(ring, 20 * 16, 130 * 16);
         p.drawArc(ring, 200 * 16, 130 * 16);
         const auto head = [&p, &ink](QPointF tip, QPointF back, QPointF side) {
             QPainterPath arrow;
             arrow.moveTo(tip);
             arrow.lineTo(back);
             arrow.lineTo(side);
             arrow.closeSubpath();
             p.fillPath(arrow, ink);
         };
         // Heads at the ends of the arcs (150° and 330°), pointing along the turn.
         head(QPointF(3.2, 13.6), QPointF(1.2, 9.2), QPointF(6.4, 9.8));
         // The first head turned by half a turn about (10, 10): every coordinate is 20 minus its
         // counterpart, so the tip (3.2, 13.6) becomes (16.8, 6.4). Change one head and derive the
         // other in the same way.
         head(QPointF(16.8, 6.4), QPointF(18.8, 10.8), QPointF(13.6, 10.2));
     }},
    {"doc.on.clipboard",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(3.5, 3.5, 13, 15), 2, 2);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // The clip straddles the board's top edge: it covers y = 1.6 to 5.2 and the edge is at
         // 3.5. It is solid, so the edge disappears beneath it.
         p.drawRoundedRect(QRectF(7, 1.6, 6, 3.6), 1.2, 1.2);
         p.setPen(strokePen(ink, 1.3));
         p.drawLine(QPointF(6.8, 9), QPointF(13.2, 9));
         p.drawLine(QPointF(6.8, 12), QPointF(13.2, 12));
         // The last line is shorter than the two above, which makes the lines look like the end of
         // a paragraph.
         p.drawLine(QPointF(6.8, 15), QPointF(10.8, 15));
     }},
    {"eyedropper",
     [](QPainter& p, const QColor& ink) {
         // A dropper leaning left: its bulb at the top right, the glass tube down to the tip.
         p.translate(10, 10);
         // The parts below are laid out upright around the centre and turned as a whole,
         // clockwise, so that up becomes the top right. The restore in drawSymbolGlyph undoes the
         // turn.
         p.rotate(45);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawRoundedRect(QRectF(-2.4, -9.4, 4.8, 5.6), 2.2, 2.2);
         // The collar holds the glyph together: it starts at -4.6, inside the bulb that ends at
         // -3.8, and ends at -1.8, below the start of the tube at -2.8. It thereby also covers the
         // tube's open top.
         p.drawRoundedRect(QRectF(-3.8, -4.6, 7.6, 1.8), 0.9, 0.9);
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         QPainterPath tube;
         tube.moveTo(-1.5, -2.8);
         tube.lineTo(-1.5, 6.2);
         tube.lineTo(0, 8.8);
         tube.lineTo(1.5, 6.2);
         tube.lineTo(1.5, -2.8);
         p.drawPath(tube);
     }},
    {"bell.badge",
     [](QPainter& p, const QColor& ink) {
         QPainterPath bell;
         bell.moveTo(3, 15);
         bell.lineTo(17, 15);
         bell.cubicTo(15.6, 13.6, 15, 12.4, 15, 10);
         bell.cubicTo(15, 6.6, 13, 4.2, 10, 4.2);
         bell.cubicTo(7, 4.2, 5, 6.6, 5, 10);
         bell.cubicTo(5, 12.4, 4.4, 13.6, 3, 15);
         bell.closeSubpath();
         QPainterPathStroker outline;
         outline.setWidth(1.5);
         outline.setJoinStyle(Qt::RoundJoin);
         // The bell is made into an area first, so that the clapper can be added and the space for
         // the badge taken out of both in one go.
         QPainterPath shape = outline.createStroke(bell);
         QPainterPath clapper;
         // The clapper starts at y = 15.8, just below the rim's stroke, which ends at 15 + 0.75 =
         // 15.75.
         clapper.addEllipse(QRectF(8, 15.8, 4, 3));
         shape = shape.united(clapper);
         QPainterPath room;
         // The clearing's radius is 4.2 and the badge's 2.8, so the bell stops 1.4 short of the
         // badge. Both circles must keep the same centre.
         room.addEllipse(QPointF(15.4, 4.6), 4.2, 4.2);
         p.fillPath(shape.subtracted(room), ink);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(15.4, 4.6), 2.8, 2.8);
     }},
    {"text.badge.plus",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         // The upper two lines end at 10.5 to make room for the plus, whose centre is (15, 7). The
         // third lies below it and runs the full width.
         p.drawLine(QPointF(2.5, 5), QPointF(10.5, 5));
         p.drawLine(QPointF(2.5, 10), QPointF(10.5, 10));
         p.drawLine(QPointF(2.5, 15), QPointF(17.5, 15));
         p.drawLine(QPointF(15, 2.5), QPointF(15, 11.5));
         p.drawLine(QPointF(10.5, 7), QPointF(19.5, 7));
     }},
    {"text.alignleft",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         // The four lines share their left end, x = 3, and alternate between long and short, which
         // is what shows the text as aligned to the left.
         p.drawLine(QPointF(3, 4.5), QPointF(17, 4.5));
         p.drawLine(QPointF(3, 8.2), QPointF(12, 8.2));
         p.drawLine(QPointF(3, 11.8), QPointF(17, 11.8));
         p.drawLine(QPointF(3, 15.5), QPointF(10, 15.5));
     }},
    {"slider.horizontal.below.square.filled.and.square",
     [](QPainter& p, const QColor& ink) {
         // Two squares side by side, the left one filled, over a slider with its knob.
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawRoundedRect(QRectF(2.5, 2.5, 6.5, 6.5), 1.5, 1.5);
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         // Smaller than the filled square because its pen adds 0.7 on each side. Its outer edges
         // are at x = 10.5 and 17.5 with the top at 2.5, in line with the filled square's top and
         // the slider's right end.
         p.drawRoundedRect(QRectF(11.2, 3.2, 5.6, 5.6), 1.3, 1.3);
         p.setPen(strokePen(ink, 1.5));
         p.drawLine(QPointF(2.5, 15), QPointF(17.5, 15));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(12.5, 15), 2.5, 2.5);
     }},
    {"rectangle.portrait.on.rectangle.portrait",
     [](QPainter& p, const QColor& ink) {
         // A card in front of another: the one behind shows only where the front one leaves it.
         QPainterPathStroker outline;
         outline.setWidth(1.5);
         outline.setJoinStyle(Qt::RoundJoin);
         QPainterPath back;
         back.addRoundedRect(QRectF(7.5, 2, 9, 12.5), 1.8, 1.8);
         QPainterPath front;
         front.addRoundedRect(QRectF(3.5, 5.5, 9, 12.5), 1.8, 1.8);
         QPainterPath cover;
         // The front card enlarged by 1.5 on every side: 3.5 - 1.5 = 2, 5.5 - 1.5 = 4, 9 + 3 = 12,
         // 12.5 + 3 = 15.5. The front outline takes 0.75 of that margin, and the other 0.75 is the
         // gap that separates the cards. It has to follow any change to the front card.
         cover.addRoundedRect(QRectF(2, 4, 12, 15.5), 2.6, 2.6);
         // The order counts: the cover is taken from the back outline before the front outline is
         // added. Subtracting afterwards would erase the front card as well.
         p.fillPath(outline.createStroke(back).subtracted(cover).united(outline.createStroke(front)), ink);
     }},
    {"photo.on.rectangle",
     [](QPainter& p, const QColor& ink) {
         // A photo (hills and a sun) in front of a frame behind it.
         QPainterPathStroker outline;
         outline.setWidth(1.5);
         outline.setJoinStyle(Qt::RoundJoin);
         QPainterPath back;
         back.addRoundedRect(QRectF(5.5, 2.5, 13, 10), 1.8, 1.8);
         QPainterPath front;
         front.addRoundedRect(QRectF(1.5, 6.5, 13, 10.5), 1.8, 1.8);
         QPainterPath cover;
         // As with the two cards, this is the front rectangle with a margin of 1.5 on each side:
         // the back frame is cut by it and stops 0.75 short of the front outline.
         cover.addRoundedRect(QRectF(0, 5, 16, 13.5), 2.6, 2.6);
         p.fillPath(outline.createStroke(back).subtracted(cover).united(outline.createStroke(front)), ink);
         QPainterPath hills;
         // The hills' base runs from 2.3 to 13.7 at y = 16.2. The front outline's inner edges are
         // at 2.25, 13.75 and 16.25, so the hills appear to stand on the frame.
         hills.moveTo(2.3, 16.2);
         hills.lineTo(6.6, 11);
         hills.lineTo(9.4, 14);
         hills.lineTo(11, 12.4);
         hills.lineTo(13.7, 16.2);
         hills.closeSubpath();
         p.fillPath(hills, ink);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(10.8, 9.6), 1.3, 1.3);
     }},
    {"keyboard",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(1.8, 4.5, 16.4, 11), 2, 2);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // Keys of 1.6 at a pitch of 2.6 leave gaps of 1. The five columns run from 4 to 4 + 4 ×
         // 2.6 + 1.6 = 16, centred on the keyboard's middle.
         for (int row = 0; row < 2; ++row)
             for (int column = 0; column < 5; ++column)
                 p.drawRoundedRect(QRectF(4 + column * 2.6, 6.8 + row * 2.6, 1.6, 1.6), 0.4, 0.4);
         // The space bar is centred on 10 as well, and starts 1 below the second row, which ends
         // at 6.8 + 2.6 + 1.6 = 11, the same gap as between the keys.
         p.drawRoundedRect(QRectF(6.2, 12, 7.6, 1.6), 0.6, 0.6);
     }},
    {"point.3.connected.trianglepath.dotted",
     [](QPainter& p, const QColor& ink) {
         // Three nodes on a triangle, joined by dotted edges.
         const QPointF a(10, 3.2), b(3.4, 15.8), c(16.6, 15.8);
         QPen dotted = strokePen(ink, 1.3);
         // Dash lengths count in pen widths. A dash of 0.01 has practically no length, so what
         // shows is its two round caps, a dot 1.3 across; the dots follow each other every 2.21 ×
         // 1.3, about 2.9. With flat caps the edges would all but vanish.
         dotted.setDashPattern({0.01, 2.2});
         p.setPen(dotted);
         p.setBrush(Qt::NoBrush);
         p.drawPolygon(QPolygonF{a, b, c});
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // Drawn after the edges, so the solid nodes hide the dots that fall on the corners.
         for (const QPointF& node : {a, b, c}) p.drawEllipse(node, 2.5, 2.5);
     }},
    {"captions.bubble",
     [](QPainter& p, const QColor& ink) {
         // A speech bubble holding two caption lines.
         QPainterPath bubble;
         bubble.addRoundedRect(QRectF(2, 3, 16, 11.5), 3, 3);
         QPainterPath tail;
         // The tail starts at y = 13, inside the bubble, which reaches down to 14.5. The overlap
         // lets the union merge the two, so the outline goes round the whole shape and no line
         // separates tail from bubble.
         tail.moveTo(5.5, 13);
         tail.lineTo(5.5, 18);
         tail.lineTo(10.5, 13);
         tail.closeSubpath();
         QPainterPathStroker outline;
         outline.setWidth(1.5);
         outline.setJoinStyle(Qt::RoundJoin);
         p.fillPath(outline.createStroke(bubble.united(tail)), ink);
         p.setPen(strokePen(ink, 1.5));
         // Each caption line is broken into two pieces, at different places, so that it looks like
         // words. Both rows span 5.2 to 14.8, centred in the bubble.
         p.drawLine(QPointF(5.2, 7.2), QPointF(9.5, 7.2));
         p.drawLine(QPointF(11.5, 7.2), QPointF(14.8, 7.2));
         p.drawLine(QPointF(5.2, 10.4), QPointF(7.5, 10.4));
         p.drawLine(QPointF(9.5, 10.4), QPointF(14.8, 10.4));
     }},
    {"camera.viewfinder",
     [](QPainter& p, const QColor& ink) {
         // The four corners of a viewfinder around a small camera.
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         // Each bracket is an open polyline with its corner as the middle point and arms 4 long.
         // The other three are this one mirrored to the remaining corners.
         p.drawPolyline(QPolygonF{QPointF(2, 6), QPointF(2, 2), QPointF(6, 2)});
         p.drawPolyline(QPolygonF{QPointF(14, 2), QPointF(18, 2), QPointF(18, 6)});
         p.drawPolyline(QPolygonF{QPointF(18, 14), QPointF(18, 18), QPointF(14, 18)});
         p.drawPolyline(QPolygonF{QPointF(6, 18), QPointF(2, 18), QPointF(2, 14)});
         QPainterPath body;
         body.addRoundedRect(QRectF(5, 7, 10, 7.5), 1.5, 1.5);
         body.addRoundedRect(QRectF(7.8, 5.6, 4.4, 2.4), 0.8, 0.8);
         QPainterPath lens;
         lens.addEllipse(QPointF(10, 10.8), 2.1, 2.1);
         p.fillPath(body.simplified().subtracted(lens), ink);
     }},
    {"waveform",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         const double heights[] = {3, 7, 12, 6, 14, 9, 4};
         // Seven bars at a pitch of 2.17, from x = 3.5 to 3.5 + 6 × 2.17 = 16.52, nearly centred
         // on the grid. Each is centred on y = 10, so the height of 14 runs from 3 to 17, plus the
         // caps.
         for (int i = 0; i < 7; ++i) {
             const double x = 3.5 + i * 2.17;
             p.drawLine(QPointF(x, 10 - heights[i] / 2), QPointF(x, 10 + heights[i] / 2));
         }
     }},
    {"waveform.path.ecg",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         // The trace starts and ends on the base line y = 10.5. The largest swing goes up to y =
         // 3, because smaller values are higher on the screen.
         p.drawPolyline(QPolygonF{QPointF(1.5, 10.5), QPointF(5.5, 10.5), QPointF(7.2, 7.5), QPointF(9.2, 16.5),
                                  QPointF(11.4, 3), QPointF(13.4, 12.5), QPointF(14.8, 10.5), QPointF(18.5, 10.5)});
     }},
    {"internaldrive",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2, 5, 16, 10), 2.2, 2.2);
         // The divider spans the case from edge to edge and leaves a strip from 11.2 to 15 below
         // it, in which the two indicator dots sit.
         p.drawLine(QPointF(2, 11.2), QPointF(18, 11.2));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(14.8, 13.2), 0.9, 0.9);
         p.drawEllipse(QPointF(12.2, 13.2), 0.9, 0.9);
     }},
    {"battery.75percent",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         // The charge bar's measurements come from this outline. Its inner edges are at x = 2.55
         // and 15.45; leaving 0.75 free on both sides gives 3.3 to 14.7, a width of 11.4. The same
         // margin holds above and below. Moving the outline or changing its pen means working
         // these out again.
         p.drawRoundedRect(QRectF(1.8, 6, 14.4, 8), 2.2, 2.2);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawRoundedRect(QRectF(17, 8.4, 1.6, 3.2), 0.7, 0.7);
         // Three quarters of the inside: 11.4 wide at full charge.
         p.drawRoundedRect(QRectF(3.3, 7.5, 11.4 * 0.75, 5), 1, 1);
     }},
    {"timer",
     [](QPainter& p, const QColor& ink) {
         // A stopwatch: its face, the hand and the crown on top.
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         // The face is centred at 11.2 to make room for the crown. Its top is at 11.2 - 7 = 4.2,
         // exactly where the crown's stem ends.
         p.drawEllipse(QPointF(10, 11.2), 7, 7);
         p.drawLine(QPointF(10, 2.2), QPointF(10, 4.2));
         p.drawLine(QPointF(8, 1.8), QPointF(12, 1.8));
         p.drawLine(QPointF(15.6, 4.4), QPointF(16.8, 5.6));
         p.setPen(strokePen(ink, 1.7));
         p.drawLine(QPointF(10, 11.2), QPointF(12.6, 7.8));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(10, 11.2), 1.2, 1.2);
     }},
    {"checklist",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         // One row every 5 units: a tick on the left whose lowest point is 1.6 below the row's y
         // and whose end is 1.8 above it, and a line at the row's y.
         for (double y : {5.0, 10.0, 15.0}) {
             p.drawPolyline(QPolygonF{QPointF(2, y), QPointF(3.6, y + 1.6), QPointF(6.6, y - 1.8)});
             p.drawLine(QPointF(9.5, y), QPointF(18, y));
         }
     }},
    {"command.square",
     [](QPainter& p, const QColor& ink) {
         // A rounded key with the command sign: a square with a loop at each corner.
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(1.8, 1.8, 16.4, 16.4), 3.6, 3.6);
         p.setPen(strokePen(ink, 1.2));
         QPainterPath sign;
         // The inner square goes from a to b and r is the radius of the loops. The sign spans a -
         // 2r = 5.2 to b + 2r = 14.8, inside the key's outline.
         const double a = 8.4, b = 11.6, r = 1.6;
         sign.moveTo(a, b);
         sign.lineTo(a, a);
         // arcTo first draws straight to the arc's starting point, so the side runs on from (8.4,
         // 8.4) to (8.4, 6.8). The arc then turns 270° counterclockwise and ends at (6.8, 8.4),
         // from where the next line heads right along the following side. The two sides thus cross
         // at the corner, as the sign needs.
         sign.arcTo(QRectF(a - 2 * r, a - 2 * r, 2 * r, 2 * r), 0, 270);
         sign.lineTo(b, a);
         sign.arcTo(QRectF(b, a - 2 * r, 2 * r, 2 * r), 270, 270);
         sign.lineTo(b, b);
         sign.arcTo(QRectF(b, b, 2 * r, 2 * r), 180, 270);
         sign.lineTo(a, b);
         sign.arcTo(QRectF(a - 2 * r, b, 2 * r, 2 * r), 90, 270);
         p.drawPath(sign);
     }},
    {"xmark.bin",
     [](QPainter& p, const QColor& ink) {
         // A storage bin with its lid and a cross on the front.
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2, 3.5, 16, 4), 1.2, 1.2);
         QPainterPath box;
         // The bin's body is open at the top, since its sides begin at y = 7.5, the lower edge of
         // the lid.
         box.moveTo(3.5, 7.5);
         box.lineTo(3.5, 15.5);
         box.quadTo(3.5, 17.5, 5.5, 17.5);
         box.lineTo(14.5, 17.5);
         box.quadTo(16.5, 17.5, 16.5, 15.5);
         box.lineTo(16.5, 7.5);
         p.drawPath(box);
         p.setPen(strokePen(ink, 1.4));
         p.drawLine(QPointF(8, 10), QPointF(12, 14));
         p.drawLine(QPointF(12, 10), QPointF(8, 14));
     }},
    {"mic.badge.plus",
     [](QPainter& p, const QColor& ink) {
         p.save();
         // The microphone moves left by 1.8 to make room for the plus. Its capsule's stroke then
         // ends at 13 + 0.75 - 1.8 = 11.95, just short of the plus at 13 - 0.75 = 12.25;
         // unshifted, they would run into each other.
         p.translate(-1.8, 0);
         microphone(p, ink, false);
         // Restored so that the plus is placed in unshifted coordinates. This also discards the
         // pen the microphone left behind, which is why one is set again right after.
         p.restore();
         p.setPen(strokePen(ink, 1.5));
         p.drawLine(QPointF(16, 1.5), QPointF(16, 7.5));
         p.drawLine(QPointF(13, 4.5), QPointF(19, 4.5));
     }},
    {"moon",
     [](QPainter& p, const QColor& ink) {
         // A crescent: a disc with an offset disc taken out, outlined.
         QPainterPath disc;
         disc.addEllipse(QPointF(9.5, 10.5), 7.5, 7.5);
         QPainterPath bite;
         bite.addEllipse(QPointF(14, 6.5), 6.2, 6.2);
         QPainterPathStroker outline;
         outline.setWidth(1.5);
         outline.setJoinStyle(Qt::RoundJoin);
         // The disc is cut first and the result stroked, so the outline follows the inner curve of
         // the crescent as well. Stroking the disc first and cutting afterwards would leave the
         // crescent open there.
         p.fillPath(outline.createStroke(disc.subtracted(bite)), ink);
     }},
    {"moon.zzz",
     [](QPainter& p, const QColor& ink) {
         QPainterPath disc;
         // Built like the plain moon but smaller and farther down to the left, which frees the top
         // right for the letters.
         disc.addEllipse(QPointF(8.5, 11.5), 6.8, 6.8);
         QPainterPath bite;
         bite.addEllipse(QPointF(12.6, 7.8), 5.6, 5.6);
         QPainterPathStroker outline;
         outline.setWidth(1.5);
         outline.setJoinStyle(Qt::RoundJoin);
         p.fillPath(outline.createStroke(disc.subtracted(bite)), ink);
         // Two small z letters rising to the top right.
         p.setPen(strokePen(ink, 1.1));
         p.setBrush(Qt::NoBrush);
         p.drawPolyline(QPolygonF{QPointF(12.8, 7.2), QPointF(15.4, 7.2), QPointF(12.8, 10), QPointF(15.4, 10)});
         p.drawPolyline(QPolygonF{QPointF(15.8, 1.8), QPointF(18.2, 1.8), QPointF(15.8, 4.4), QPointF(18.2, 4.4)});
     }},
    {"bolt",
     [](QPainter& p, const QColor& ink) {
         QPainterPath bolt;
         // The lower half is nearly the upper half turned by half a turn about the centre: (4.2,
         // 11.4) answers (15.8, 8.4) and (9.4, 11.4) answers (10.6, 8.4).
         bolt.moveTo(11.6, 1.6);
         bolt.lineTo(4.2, 11.4);
         bolt.lineTo(9.4, 11.4);
         bolt.lineTo(8.2, 18.4);
         bolt.lineTo(15.8, 8.4);
         bolt.lineTo(10.6, 8.4);
         bolt.closeSubpath();
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawPath(bolt);
     }},
    {"book",
     [](QPainter& p, const QColor& ink) {
         // An open book: two pages curving down to the spine.
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath left;
         // Each page is an open path from the top of the spine round to its foot. The spine, drawn
         // last, closes both, and the right page is the left one mirrored about x = 10.
         left.moveTo(10, 5.2);
         left.cubicTo(8, 3.6, 5, 3.4, 1.8, 4.2);
         left.lineTo(1.8, 15.6);
         left.cubicTo(5, 14.8, 8, 15.2, 10, 16.8);
         QPainterPath right;
         right.moveTo(10, 5.2);
         right.cubicTo(12, 3.6, 15, 3.4, 18.2, 4.2);
         right.lineTo(18.2, 15.6);
         right.cubicTo(15, 14.8, 12, 15.2, 10, 16.8);
         p.drawPath(left);
         p.drawPath(right);
         p.drawLine(QPointF(10, 5.2), QPointF(10, 16.8));
     }},
    {"paintbrush",
     [](QPainter& p, const QColor& ink) {
         // A brush leaning left: a slim handle up to the right, a gap, the ferrule, and the
         // bristles swelling out and ending in a curved tip.
         p.translate(10, 10);
         // Laid out upright and turned clockwise by 45°. Along the brush the parts are separated
         // by equal gaps of 0.8: the handle ends at -1.6, the ferrule covers -0.8 to 1.4 and the
         // bristles start at 2.2.
         p.rotate(45);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawRoundedRect(QRectF(-1.1, -10, 2.2, 8.4), 1.1, 1.1);
         p.drawRoundedRect(QRectF(-2.1, -0.8, 4.2, 2.2), 0.6, 0.6);
         QPainterPath bristles;
         bristles.moveTo(-2.3, 2.2);
         bristles.lineTo(2.3, 2.2);
         bristles.cubicTo(3.4, 5, 2.6, 8, -1.2, 10);
         bristles.cubicTo(-0.6, 7.8, -3.4, 5.6, -2.3, 2.2);
         bristles.closeSubpath();
         p.drawPath(bristles);
     }},
    {"gamecontroller",
     [](QPainter& p, const QColor& ink) {
         // A game pad: the body with two grips, a cross on the left and two buttons on the right.
         QPainterPath body;
         // The body is symmetrical about x = 10: the second half of the path repeats the first
         // with 20 - x, in reverse order. An edit to one grip needs the matching edit to the
         // other.
         body.moveTo(6, 5);
         body.lineTo(14, 5);
         body.cubicTo(17, 5, 18.4, 7.4, 18.8, 10.6);
         body.cubicTo(19.2, 14, 18.4, 15.8, 16.6, 15.8);
         body.cubicTo(15, 15.8, 14.2, 13.4, 12.8, 12.8);
         body.lineTo(7.2, 12.8);
         body.cubicTo(5.8, 13.4, 5, 15.8, 3.4, 15.8);
         body.cubicTo(1.6, 15.8, 0.8, 14, 1.2, 10.6);
         body.cubicTo(1.6, 7.4, 3, 5, 6, 5);
         body.closeSubpath();
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawPath(body);
         p.setPen(strokePen(ink, 1.4));
         p.drawLine(QPointF(4.4, 8.8), QPointF(7.6, 8.8));
         p.drawLine(QPointF(6, 7.2), QPointF(6, 10.4));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(13.2, 9.6), 1, 1);
         p.drawEllipse(QPointF(15.2, 7.8), 1, 1);
     }},
    {"headphones",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath band;
         band.moveTo(3, 13);
         band.lineTo(3, 10.5);
         band.cubicTo(3, 6, 6, 3, 10, 3);
         band.cubicTo(14, 3, 17, 6, 17, 10.5);
         band.lineTo(17, 13);
         p.drawPath(band);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // The cups cover the ends of the band, which stop at y = 13 while the cups run from 11 to
         // 18, so the band seems to enter them.
         p.drawRoundedRect(QRectF(2.2, 11, 4.4, 7), 1.6, 1.6);
         p.drawRoundedRect(QRectF(13.4, 11, 4.4, 7), 1.6, 1.6);
     }},
    {"music.note",
     [](QPainter& p, const QColor& ink) {
         // An eighth note: a tilted head, the stem and its flag.
         p.save();
         p.translate(7, 15.4);
         // A negative angle turns counterclockwise, which raises the head's right end. The turn is
         // limited to the head by the save and restore; stem and flag are placed in upright grid
         // coordinates.
         p.rotate(-20);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(0, 0), 3.3, 2.5);
         p.restore();
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         // The stem begins at the raised end of the head, which lies at about 7 + 3.3 × cos 20° =
         // 10.1 and y = 15.4 - 3.3 × sin 20° = 14.3.
         p.drawLine(QPointF(9.9, 14.4), QPointF(9.9, 2.4));
         QPainterPath flag;
         flag.moveTo(9.9, 2.4);
         flag.cubicTo(11.4, 5, 15.6, 5.4, 15.2, 10.2);
         p.drawPath(flag);
     }},
    {"rectangle.split.2x1",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2, 4, 16, 12), 2.2, 2.2);
         p.drawLine(QPointF(10, 4), QPointF(10, 16));
     }},
    {"menubar.arrow.up.rectangle",
     [](QPainter& p, const QColor& ink) {
         // A screen with its menu bar filled, and an arrow pointing up into the bar.
         QPainterPath screen;
         screen.addRoundedRect(QRectF(2, 3, 16, 14), 2.2, 2.2);
         QPainterPathStroker outline;
         outline.setWidth(1.5);
         QPainterPath bar;
         bar.addRect(QRectF(2, 3, 16, 3.6));
         // The bar is a plain rectangle. Intersecting it with the screen trims its upper corners
         // to the screen's rounded ones, past which they would otherwise stick out.
         p.fillPath(outline.createStroke(screen).united(bar.intersected(screen)), ink);
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(10, 14.6), QPointF(10, 8.8));
         p.drawPolyline(QPolygonF{QPointF(7.4, 11.2), QPointF(10, 8.6), QPointF(12.6, 11.2)});
     }},
    {"heart.fill",
     [](QPainter& p, const QColor& ink) {
         QPainterPath heart;
         // The path starts at the lower point, goes up the left side to the notch at (10, 4.9) and
         // returns down the right, whose points are those of the left mirrored about x = 10.
         heart.moveTo(10, 17.6);
         heart.cubicTo(6.2, 14.6, 1.6, 11.4, 1.6, 7);
         heart.cubicTo(1.6, 4.2, 3.7, 2.4, 6, 2.4);
         heart.cubicTo(7.8, 2.4, 9.2, 3.4, 10, 4.9);
         heart.cubicTo(10.8, 3.4, 12.2, 2.4, 14, 2.4);
         heart.cubicTo(16.3, 2.4, 18.4, 4.2, 18.4, 7);
         heart.cubicTo(18.4, 11.4, 13.8, 14.6, 10, 17.6);
         heart.closeSubpath();
         p.fillPath(heart, ink);
     }},
    {"hurricane",
     [](QPainter& p, const QColor& ink) {
         // A storm's eye with two arms sweeping out of it, one up to the right, one down to the left.
         p.setPen(strokePen(ink, 2.2));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 2.6, 2.6);
         QPainterPath arms;
         // Both arms start on the ring's stroke, about 2.8 from the centre, so they grow out of
         // the eye. The second arm is the first turned by half a turn: (12.4, 8.6) becomes (7.6,
         // 11.4).
         arms.moveTo(12.4, 8.6);
         arms.cubicTo(12.6, 5.2, 10.4, 2.8, 6.2, 2.6);
         arms.moveTo(7.6, 11.4);
         arms.cubicTo(7.4, 14.8, 9.6, 17.2, 13.8, 17.4);
         p.drawPath(arms);
     }},
    {"pause.circle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 7.8, 7.8);
         p.drawLine(QPointF(8, 6.8), QPointF(8, 13.2));
         p.drawLine(QPointF(12, 6.8), QPointF(12, 13.2));
     }},
    {"repeat",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath top;
         top.moveTo(3.5, 10);
         top.lineTo(3.5, 8.5);
         top.quadTo(3.5, 6, 6, 6);
         top.lineTo(16, 6);
         p.drawPath(top);
         p.drawLine(QPointF(13.5, 3.5), QPointF(16, 6));
         p.drawLine(QPointF(13.5, 8.5), QPointF(16, 6));
         QPainterPath bottom;
         // The lower track, with its arrowhead, is the upper one turned by half a turn about the
         // centre. Each point is (20 - x, 20 - y) of its counterpart, so the end (16, 6) becomes
         // (4, 14).
         bottom.moveTo(16.5, 10);
         bottom.lineTo(16.5, 11.5);
         bottom.quadTo(16.5, 14, 14, 14);
         bottom.lineTo(4, 14);
         p.drawPath(bottom);
         p.drawLine(QPointF(6.5, 11.5), QPointF(4, 14));
         p.drawLine(QPointF(6.5, 16.5), QPointF(4, 14));
     }},
    {"arrow.uturn.right",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath turn;
         turn.moveTo(15.5, 7);
         turn.lineTo(8, 7);
         // A single curve makes the whole bend. It doesn't reach its control points at x = 2.5:
         // the leftmost point is 8 - 0.75 × 5.5, about 3.9.
         turn.cubicTo(2.5, 7, 2.5, 16, 8, 16);
         turn.lineTo(11, 16);
         p.drawPath(turn);
         p.drawLine(QPointF(12.5, 3.8), QPointF(15.8, 7));
         p.drawLine(QPointF(12.5, 10.2), QPointF(15.8, 7));
     }},
    {"cloud.rain",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath cloud;
         cloud.moveTo(5.5, 12);
         cloud.cubicTo(2, 12, 2, 7, 5.5, 7);
         cloud.cubicTo(6, 3, 12.5, 2.5, 13.5, 6.5);
         cloud.cubicTo(17.5, 6.5, 18, 12, 14.5, 12);
         // Closing the path draws the cloud's flat base, from (14.5, 12) back to (5.5, 12).
         cloud.closeSubpath();
         p.drawPath(cloud);
         p.drawLine(QPointF(7, 14.5), QPointF(6, 17.5));
         p.drawLine(QPointF(10.5, 14.5), QPointF(9.5, 17.5));
         p.drawLine(QPointF(14, 14.5), QPointF(13, 17.5));
     }},
    {"water.waves",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         for (double y : {5.5, 10.0, 14.5}) {
             QPainterPath wave;
             wave.moveTo(2.5, y);
             // A crest and then a trough, since smaller y is higher. The curve reaches three
             // quarters of the way to its control points, so the crest rises 0.75 × 2.2 = 1.65
             // above y. The last, flatter crest breaks off before coming down.
             wave.cubicTo(4.5, y - 2.2, 6, y - 2.2, 8, y);
             wave.cubicTo(10, y + 2.2, 11.5, y + 2.2, 13.5, y);
             wave.cubicTo(15, y - 1.8, 16.5, y - 1.8, 17.5, y - 0.5);
             p.drawPath(wave);
         }
     }},
    {"fanblades",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         for (int blade = 0; blade < 3; ++blade) {
             // Saved and restored for each blade, because translate and rotate add to what is
             // already set: without it the second blade would be moved and turned starting from
             // the first one's position. The pen and brush set before the loop remain in force.
             p.save();
             p.translate(10, 10);
             p.rotate(blade * 120.0);
             QPainterPath path;
             // The blade starts 1.5 from the centre, on the stroke of the hub drawn below with
             // radius 1.6, so the two connect.
             path.moveTo(0, -1.5);
             path.cubicTo(-4.5, -4, -3.5, -8.5, 0.5, -8.2);
             path.cubicTo(3.5, -8, 3.5, -4, 1.3, -1);
             p.drawPath(path);
             p.restore();
         }
         p.drawEllipse(QPointF(10, 10), 1.6, 1.6);
     }},
    {"rectangle.topthird.inset.filled",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2, 3, 16, 14), 2.2, 2.2);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawRoundedRect(QRectF(4.5, 5.5, 11, 3.4), 1, 1);
     }},
    // The screenshot studio: its capture modes, editor tools and editor commands.
    {"rectangle.dashed",
     [](QPainter& p, const QColor& ink) {
         QPen pen = strokePen(ink, 1.5);
         // The pattern counts in pen widths: dashes of 2 × 1.5 = 3 and gaps of 1.6 × 1.5 = 2.4.
         // The round caps lengthen each dash by 0.75 at both ends, so only about 0.9 of the gap
         // stays visible. A shorter gap soon makes the line look solid.
         pen.setDashPattern({2, 1.6});
         p.setPen(pen);
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2.5, 4, 15, 12), 1.5, 1.5);
     }},
    {"macwindow",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2, 3.5, 16, 13), 2.2, 2.2);
         p.drawLine(QPointF(2.5, 7.5), QPointF(17.5, 7.5));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // At y = 5.5 the two buttons are in the middle of the title bar, which runs from 3.5 to
         // 7.5.
         for (double x : {4.8, 7.2}) p.drawEllipse(QPointF(x, 5.5), 0.9, 0.9);
     }},
    {"display",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2, 3, 16, 11), 1.8, 1.8);
         p.drawLine(QPointF(10, 14), QPointF(10, 17));
         p.drawLine(QPointF(6.5, 17.2), QPointF(13.5, 17.2));
     }},
    {"cursorarrow",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.3));
         p.setBrush(Qt::NoBrush);
         QPainterPath arrow;
         arrow.moveTo(5, 2.5);
         arrow.lineTo(5, 16);
         arrow.lineTo(8.4, 12.8);
         arrow.lineTo(10.8, 17.5);
         arrow.lineTo(12.8, 16.5);
         arrow.lineTo(10.4, 11.9);
         arrow.lineTo(15, 11.5);
         arrow.closeSubpath();
         p.drawPath(arrow);
     }},
    {"arrow.up.right",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(4, 16), QPointF(15.5, 4.5));
         // Shaft and barbs are separate lines that share the tip (15.5, 4.5); the round caps make
         // them look like one joined shape.
         p.drawLine(QPointF(8, 4.5), QPointF(15.5, 4.5));
         p.drawLine(QPointF(15.5, 4.5), QPointF(15.5, 12));
     }},
    {"rectangle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2.5, 4.5, 15, 11), 2, 2);
     }},
    {"textformat",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawLine(QPointF(3.5, 4), QPointF(12.5, 4));
         p.drawLine(QPointF(8, 4), QPointF(8, 16.5));
         // The smaller letter gets a thinner pen to match its size. Both stems end at y = 16.5, so
         // the letters stand on one line.
         p.setPen(strokePen(ink, 1.4));
         p.drawLine(QPointF(11.5, 9), QPointF(17, 9));
         p.drawLine(QPointF(14.2, 9), QPointF(14.2, 16.5));
     }},
    {"drop.halffull",
     [](QPainter& p, const QColor& ink) {
         QPainterPath drop;
         drop.moveTo(10, 2.5);
         drop.cubicTo(13, 7, 15.5, 9.5, 15.5, 12.2);
         drop.cubicTo(15.5, 15.4, 13, 17.5, 10, 17.5);
         drop.cubicTo(7, 17.5, 4.5, 15.4, 4.5, 12.2);
         drop.cubicTo(4.5, 9.5, 7, 7, 10, 2.5);
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         p.drawPath(drop);
         QPainterPath lower;
         // The rectangle is wider than the drop and ends below it, so only its upper edge, y = 11,
         // shapes the result: the part of the drop beneath that level. The outline drawn before
         // stays visible above it.
         lower.addRect(QRectF(0, 11, 20, 9));
         p.fillPath(drop.intersected(lower), ink);
     }},
    {"checkerboard.rectangle",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(2.5, 4, 15, 12), 1.8, 1.8);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // The rectangle of 15 × 12 is divided into 4 × 3 cells of 3.75 × 4. A cell is filled when
         // row and column add up to an even number, which gives 6 of the 12 and keeps filled cells
         // from sharing an edge.
         for (int row = 0; row < 3; ++row)
             for (int col = 0; col < 4; ++col)
                 if ((row + col) % 2 == 0) p.drawRect(QRectF(2.5 + col * 3.75, 4 + row * 4, 3.75, 4));
     }},
    {"1.circle.fill",
     [](QPainter& p, const QColor& ink) {
         filledCircleWith(p, ink, [](QPainterPath& mark) {
             // The digit consists of two strokes: the flag with the stem, and the foot as a
             // subpath of its own, centred near the stem at x = 10.4.
             mark.moveTo(8, 7.2);
             mark.lineTo(10.4, 5.8);
             mark.lineTo(10.4, 14.2);
             mark.moveTo(8, 14.2);
             mark.lineTo(12.6, 14.2);
         });
     }},
    {"circle.dashed.inset.filled",
     [](QPainter& p, const QColor& ink) {
         QPen pen = strokePen(ink, 1.4);
         pen.setDashPattern({1.8, 1.6});
         // Overrides the round caps from strokePen. A dash is 1.8 × 1.4 = 2.52 long and a gap 1.6
         // × 1.4 = 2.24; round caps would eat 1.4 of each gap and nearly close the ring.
         pen.setCapStyle(Qt::FlatCap);
         p.setPen(pen);
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(10, 10), 8, 8);
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawEllipse(QPointF(10, 10), 4.8, 4.8);
     }},
    {"lineweight",
     [](QPainter& p, const QColor& ink) {
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // Three bars 1.2, 2.2 and 3.4 thick, with equal spaces of 2.8 between them. Each corner
         // radius is half the bar's height, which makes the ends round.
         p.drawRoundedRect(QRectF(3, 4, 14, 1.2), 0.6, 0.6);
         p.drawRoundedRect(QRectF(3, 8, 14, 2.2), 1.1, 1.1);
         p.drawRoundedRect(QRectF(3, 13, 14, 3.4), 1.7, 1.7);
     }},
    {"arrow.uturn.backward",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         QPainterPath turn;
         turn.moveTo(4.5, 8);
         turn.lineTo(12, 8);
         // The arc's circle has its centre at (12, 12) and a radius of 4, so 90° is the point (12,
         // 8) where the line just ended. The negative sweep goes clockwise through the right side
         // to (12, 16).
         turn.arcTo(QRectF(8, 8, 8, 8), 90, -180);
         turn.lineTo(7, 16);
         p.drawPath(turn);
         p.drawLine(QPointF(4.5, 8), QPointF(8, 4.5));
         p.drawLine(QPointF(4.5, 8), QPointF(8, 11.5));
     }},
    {"arrow.uturn.forward",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
         QPainterPath turn;
         turn.moveTo(15.5, 8);
         turn.lineTo(8, 8);
         // The mirror image of the backward arrow about x = 10. The sweep is positive here,
         // counterclockwise from (8, 8) through the left side to (8, 16).
         turn.arcTo(QRectF(4, 8, 8, 8), 90, 180);
         turn.lineTo(13, 16);
         p.drawPath(turn);
         p.drawLine(QPointF(15.5, 8), QPointF(12, 4.5));
         p.drawLine(QPointF(15.5, 8), QPointF(12, 11.5));
     }},
    {"photo.artframe",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(2, 2.5, 16, 15));
         p.drawRect(QRectF(5, 5.5, 10, 9));
         p.drawLine(QPointF(5.5, 14), QPointF(9, 10));
         p.drawLine(QPointF(9, 10), QPointF(14.5, 14));
     }},
    {"photo.artframe.circle.fill",
     [](QPainter& p, const QColor& ink) {
         filledCircleWith(p, ink, [](QPainterPath& mark) {
             // Only the rectangle's outline is stroked and cut, so the hole is a frame 2.2 wide.
             // Inside it a panel of ink (8 - 2.2) × (7 - 2.2) = 5.8 × 4.8 remains.
             mark.addRect(QRectF(6, 6.5, 8, 7));
         });
     }},
    {"slider.horizontal.3",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         // The knobs' x positions, one for each track from top to bottom; the tracks lie at y =
         // 4.5, 10 and 15.5.
         const double knobs[] = {13, 6.5, 11};
         for (int i = 0; i < 3; ++i) {
             const double y = 4.5 + 5.5 * i;
             p.drawLine(QPointF(2.5, y), QPointF(17.5, y));
         }
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         // A second loop, after all the tracks, so that the knobs lie over the lines and pen and
         // brush are switched just once. It repeats the formula for y, which has to match the one
         // above.
         for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(knobs[i], 4.5 + 5.5 * i), 2, 2);
     }},
    {"minus.magnifyingglass",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
         p.drawLine(QPointF(12.6, 12.6), QPointF(17, 17));
         // The bar is centred on the lens at (8.5, 8.5), not on the grid. The plus variant uses
         // the same lens, handle and bar and adds the upright stroke.
         p.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
     }},
    {"plus.magnifyingglass",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(8.5, 8.5), 5.5, 5.5);
         p.drawLine(QPointF(12.6, 12.6), QPointF(17, 17));
         p.drawLine(QPointF(6, 8.5), QPointF(11, 8.5));
         p.drawLine(QPointF(8.5, 6), QPointF(8.5, 11));
     }},
    {"hand.draw",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.4));
         p.setBrush(Qt::NoBrush);
         QPainterPath squiggle;
         squiggle.moveTo(2.5, 15);
         // One curve with a control point above and one below gives the wavy line. It ends near
         // the pen's point at (8, 12.5), as if just drawn.
         squiggle.cubicTo(5, 10, 7, 17, 9.5, 12);
         p.drawPath(squiggle);
         QPainterPath pen;
         pen.moveTo(15, 2.5);
         pen.lineTo(17.5, 5);
         pen.lineTo(10.5, 12);
         pen.lineTo(8, 12.5);
         pen.lineTo(8.5, 10);
         pen.closeSubpath();
         p.drawPath(pen);
     }},
};

// Compares the names one after another, exactly and with regard to case. If a name were listed
// twice, the earlier entry would win. The pointer goes into the constant table and therefore stays
// valid; null means that the name is not listed.
const Entry* find(std::string_view symbol) {
    for (const Entry& entry : kGlyphs)
        if (entry.symbol == symbol) return &entry;
    return nullptr;
}

} // namespace

// Tells beforehand whether drawSymbolGlyph would draw the symbol itself or the placeholder; both
// use the same lookup, so their answers agree.
bool hasSymbolGlyph(std::string_view symbol) { return find(symbol) != nullptr; }

// Returns the names in table order, not sorted. The views point to string literals, so they remain
// valid after the returned vector is gone.
std::vector<std::string_view> symbolGlyphNames() {
    std::vector<std::string_view> names;
    for (const Entry& entry : kGlyphs) names.push_back(entry.symbol);
    return names;
}

// Something is drawn even for an unknown name, and the result tells which it was: true for the
// symbol, false for the placeholder. The painter comes back in the state it was handed over in.
bool drawSymbolGlyph(QPainter& painter, std::string_view symbol, const QRectF& box, const QColor& ink) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A box that isn't square keeps the glyph's proportions: the shorter side sets the size and
    // the glyph is centred along the longer one. A box of 40 × 20 at the origin gives side = 20,
    // an offset of (10, 0) and a scale of 1.
    const double side = std::min(box.width(), box.height());
    // Before the scaling, so that the offset counts in the caller's units; after it, the offset
    // would be multiplied by the scale too.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    const Entry* entry = find(symbol);
    if (entry) {
        entry->draw(painter, ink);
    } else {
        // The placeholder, a rounded square with a dot in it, uses the same grid and ink as the
        // real glyphs and so takes up a similar space. A missing symbol is thus visible on screen
        // and does not leave a blank.
        painter.setPen(strokePen(ink, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(3, 3, 14, 14), 3.5, 3.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(10, 10), 2.2, 2.2);
    }
    // Takes back the grid transform and the antialiasing hint as well as whatever the drawing
    // function changed, including the turns made by the pins, the eyedropper and the brush.
    // Returning earlier than this would leak them into the caller's later drawing.
    painter.restore();
    return entry != nullptr;
}

} // namespace tocka
