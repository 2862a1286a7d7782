/*
 * Sizes everything from one diameter derived from the line width, and layers shadow, disc, ring
 * and number in that order. The disc lambda serves both the shadow helper and the visible disc.
 */
#include "render/screenshot/marks/step_painter.h"

#include <algorithm>

#include <QFontMetricsF>

#include "render/screenshot/screenshot_renderer.h"
#include "render/screenshot/shadow.h"
#include "render/screenshot/text_metrics.h"

namespace tocka {

void paintMark(QPainter& painter, const StepMark& mark, const Annotation& annotation) {
    const double d = StepMark::diameter(annotation.lineWidth);
    const QPointF centre(mark.center.x, mark.center.y);
    const QRectF disc(centre.x() - d / 2, centre.y() - d / 2, d, d);
    const QColor c = ScreenshotRenderer::color(annotation.color);
    auto fillDisc = [&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(disc);
    };
    ScreenshotShadow::draw(painter, disc, 0.04 * d, 0.15 * d, 0.3, fillDisc);
    painter.save();
    fillDisc(painter);
    // Half the ring's usual pen width, so the ring's outer edge meets the disc's edge: d = 40
    // gives a 2.8 pen and an inset of 1.4.
    const double inset = 0.035 * d;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, std::max(0.07 * d, 1.0)));
    painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));

    const QString number = QString::number(mark.number);
    // Longer numbers get a smaller font to fit the ring: at d = 40, 22.4 for one character and
    // 18.4 for more.
    const QFont font = TextMetrics::font(d * (number.size() == 1 ? 0.56 : 0.46));
    const QRectF glyphs = QFontMetricsF(font).tightBoundingRect(number);
    painter.setFont(font);
    painter.setPen(ScreenshotRenderer::contrastColor(annotation.color));
    // The tight bounds are relative to the baseline origin, so subtracting their centre puts the
    // visible ink, not the font's line box, in the middle.
    painter.drawText(QPointF(centre.x() - glyphs.center().x(), centre.y() - glyphs.center().y()), number);
    painter.restore();
}

} // namespace tocka
