/*
 * Splits and measures the string once, then draws the same lines through one lambda for the shadow
 * and again for the visible text, so both share font and positions.
 */
#include "render/screenshot/marks/text_painter.h"

#include "render/screenshot/screenshot_renderer.h"
#include "render/screenshot/shadow.h"
#include "render/screenshot/text_metrics.h"

namespace tocka {

void paintMark(QPainter& painter, const TextMark& mark, const Annotation& annotation) {
    const double size = mark.fontSize;
    const QString text = QString::fromStdString(mark.string);
    const QStringList lines = TextMetrics::lines(text);
    const QFont font = TextMetrics::font(size);
    const double lineHeight = TextMetrics::lineHeight(size);
    const double ascent = TextMetrics::ascent(size);
    const ShotSize extent = TextMetrics::size(text, size);
    const QColor c = ScreenshotRenderer::color(annotation.color);
    auto drawLines = [&](QPainter& p) {
        p.setFont(font);
        p.setPen(c);
        // Empty lines are skipped but still counted in k, so they leave a gap of one line height.
        // The origin is the text's top, while drawText expects a baseline, hence the added ascent.
        for (qsizetype k = 0; k < lines.size(); ++k)
            if (!lines[k].isEmpty())
                p.drawText(QPointF(mark.origin.x, mark.origin.y + ascent + double(k) * lineHeight), lines[k]);
    };
    // One font size of margin on every side leaves room around the measured text: size 20 makes
    // the area 40 wider and 40 taller.
    const QRectF area(mark.origin.x - size, mark.origin.y - size, extent.width + 2 * size, extent.height + 2 * size);
    ScreenshotShadow::draw(painter, area, 0.04 * size, 0.18 * size, 0.4, drawLines);
    painter.save();
    drawLines(painter);
    painter.restore();
}

} // namespace tocka
