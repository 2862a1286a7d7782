#include "render/icons/symbol_glyphs.h"

#include <array>
#include <cmath>
#include <functional>

#include <QPainter>
#include <QPainterPath>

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

void filledCircleWith(QPainter& p, const QColor& ink, const std::function<void(QPainterPath&)>& cutOut) {
    QPainterPath disc;
    disc.addEllipse(QPointF(10, 10), 8.5, 8.5);
    QPainterPath mark;
    cutOut(mark);
    QPainterPathStroker stroker;
    stroker.setWidth(2.2);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.fillPath(disc.subtracted(stroker.createStroke(mark)), ink);
}

// A microphone: its capsule (filled, or outlined), the holder's arc under it and the stem. Leaves
// the painter with the 1.5 stroke pen and no brush.
void microphone(QPainter& p, const QColor& ink, bool filled) {
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
    } else {
        p.setPen(strokePen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(QRectF(7, 2, 6, 10.5), 3, 3);
    p.setPen(strokePen(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.5, 5, 11, 10.5), 200 * 16, 140 * 16);
    p.drawLine(QPointF(10, 15.6), QPointF(10, 18));
}

using Drawing = void (*)(QPainter&, const QColor&);

struct Entry {
    std::string_view symbol;
    Drawing draw;
};

const std::array<Entry, 33> kGlyphs{{
    {"lock.shield",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath shield;
         shield.moveTo(10, 1.8);
         shield.cubicTo(12.5, 3.4, 14.8, 4, 17, 4);
         shield.cubicTo(17, 11.5, 14.5, 16, 10, 18.4);
         shield.cubicTo(5.5, 16, 3, 11.5, 3, 4);
         shield.cubicTo(5.2, 4, 7.5, 3.4, 10, 1.8);
         p.drawPath(shield);
         p.setPen(strokePen(ink, 1.3));
         p.drawArc(QRectF(8, 6.2, 4, 4.6), 0, 180 * 16);
         p.drawLine(QPointF(8, 8.5), QPointF(8, 9.6));
         p.drawLine(QPointF(12, 8.5), QPointF(12, 9.6));
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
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
         QPainterPathStroker round;
         round.setWidth(1.6);
         round.setJoinStyle(Qt::RoundJoin);
         const QPainterPath shape = triangle.united(round.createStroke(triangle));
         p.fillPath(shape.subtracted(bar).subtracted(dot), ink);
     }},
    {"plus",
     [](QPainter& p, const QColor& ink) {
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
         p.drawLine(QPointF(11.5, 5.5), QPointF(14.5, 8.5));
     }},
    {"folder",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         QPainterPath folder;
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
    {"chart.bar",
     [](QPainter& p, const QColor& ink) {
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
         p.drawRoundedRect(QRectF(3, 10, 3.4, 7), 1, 1);
         p.drawRoundedRect(QRectF(8.3, 4, 3.4, 13), 1, 1);
         p.drawRoundedRect(QRectF(13.6, 7.5, 3.4, 9.5), 1, 1);
     }},
    {"pawprint",
     [](QPainter& p, const QColor& ink) {
         p.setPen(Qt::NoPen);
         p.setBrush(ink);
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
         p.drawLine(QPointF(7.5, 1.5), QPointF(7.5, 3.5));
         p.drawLine(QPointF(2.5, 6.5), QPointF(4.5, 6.5));
         p.drawLine(QPointF(3.9, 2.9), QPointF(5.3, 4.3));
         p.drawLine(QPointF(11.1, 2.9), QPointF(9.7, 4.3));
     }},
    {"square.grid.2x2",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         for (double x : {3.0, 11.0})
             for (double y : {3.0, 11.0}) p.drawRoundedRect(QRectF(x, y, 6, 6), 1.5, 1.5);
     }},
    {"chevron.left.forwardslash.chevron.right",
     [](QPainter& p, const QColor& ink) {
         p.setPen(strokePen(ink, 1.6));
         p.setBrush(Qt::NoBrush);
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
             QPainterPath path;
             path.moveTo(x, y - r);
             path.quadTo(x, y, x + r, y);
             path.quadTo(x, y, x, y + r);
             path.quadTo(x, y, x - r, y);
             path.quadTo(x, y, x, y - r);
             p.fillPath(path, ink);
         };
         star(8, 11.5, 6.8);
         star(15.3, 4.6, 3.3);
         star(15.6, 15.4, 2.4);
     }},
    {"star",
     [](QPainter& p, const QColor& ink) {
         // Five points, outlined.
         QPolygonF outline;
         for (int i = 0; i < 10; ++i) {
             const double r = i % 2 == 0 ? 8.4 : 3.6;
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
         p.setPen(strokePen(ink, 2.2));
         p.drawLine(QPointF(12.6, 12.6), QPointF(17, 17));
     }},
    {"pin",
     [](QPainter& p, const QColor& ink) {
         // A push pin leaning right: its head outlined, its needle a line.
         p.translate(10, 10);
         p.rotate(40);
         p.setPen(strokePen(ink, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(-3.2, -8.5, 6.4, 9), 1.5, 1.5);
         p.drawLine(QPointF(-5.6, 0.5), QPointF(5.6, 0.5));
         p.drawLine(QPointF(0, 0.5), QPointF(0, 8.5));
     }},
    {"pin.fill",
     [](QPainter& p, const QColor& ink) {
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
         for (int i = 0; i < 12; ++i) {
             const double angle = i * M_PI / 6;
             p.drawEllipse(QPointF(10 + 7 * std::cos(angle), 10 + 7 * std::sin(angle)), 1.1, 1.1);
         }
     }},
}};

const Entry* find(std::string_view symbol) {
    for (const Entry& entry : kGlyphs)
        if (entry.symbol == symbol) return &entry;
    return nullptr;
}

} // namespace

bool hasSymbolGlyph(std::string_view symbol) { return find(symbol) != nullptr; }

bool drawSymbolGlyph(QPainter& painter, std::string_view symbol, const QRectF& box, const QColor& ink) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    const Entry* entry = find(symbol);
    if (entry) {
        entry->draw(painter, ink);
    } else {
        painter.setPen(strokePen(ink, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(3, 3, 14, 14), 3.5, 3.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(10, 10), 2.2, 2.2);
    }
    painter.restore();
    return entry != nullptr;
}

} // namespace tocka
