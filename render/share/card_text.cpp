/*
 * Fits a text onto one line of a card and draws it. `fit` flattens the text, shrinks the font
 * first for height and then for width, and elides only what is still too wide at the smallest
 * allowed size. It stores the font, text and baseline together, so `draw` repeats no measuring.
 */
#include "render/share/card_text.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace tocka {
namespace {

bool breaksTheLine(QChar c) {
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

// Ascent, descent and leading; the leading is shared above and below the glyphs.
qreal lineHeight(const QFontMetricsF& metrics) {
    return metrics.ascent() + metrics.descent() + std::max<qreal>(0, metrics.leading());
}

} // namespace

qreal cardLineHeight(int pixelSize, CardWeight weight) { return lineHeight(QFontMetricsF(cardFont(pixelSize, weight))); }

QString oneLinePlainText(const QString& text) {
    qsizetype length = std::min(text.size(), kMaxCardTextLength);
    // The limit counts UTF-16 units, so a cut can land inside a surrogate pair; the stranded first
    // half is dropped too.
    if (length < text.size() && length > 0 && text.at(length - 1).isHighSurrogate()) --length;
    QString line = text.left(length);
    for (QChar& c : line)
        if (breaksTheLine(c)) c = QLatin1Char(' ');
    return line;
}

CardTextLine CardTextLine::fit(const QString& text, int pixelSize, CardWeight weight, qreal maxWidth,
                               double minScale, qreal maxHeight) {
    CardTextLine line;
    line.text = oneLinePlainText(text);
    // The floor is rounded up: 41 pixels at a minimum scale of 0.5 gives 21, not 20.
    const int least = std::max(1, int(std::ceil(pixelSize * std::clamp(minScale, 0.0, 1.0))));

    int size = pixelSize;
    // Line heights scale with the size: the largest size whose box fits the height.
    const qreal full = cardLineHeight(pixelSize, weight);
    if (full > maxHeight && full > 0) {
        // With size 40, a full height of 50 and a limit of 40, this starts at 32. Real metrics
        // need not scale exactly, so the loop steps down further if needed.
        size = std::max(least, int(std::floor(pixelSize * maxHeight / full)));
        while (size > least && cardLineHeight(size, weight) > maxHeight) --size;
    }
    QFont font = cardFont(size, weight);
    qreal width = QFontMetricsF(font).horizontalAdvance(line.text);
    if (width > maxWidth && size > least) {
        // Advances scale with the size: jump near the fitting size, then step down to it.
        size = std::clamp(int(std::floor(size * maxWidth / width)), least, size);
        for (;;) {
            font = cardFont(size, weight);
            width = QFontMetricsF(font).horizontalAdvance(line.text);
            if (width <= maxWidth || size <= least) break;
            --size;
        }
    }
    const QFontMetricsF metrics(font);
    if (width > maxWidth) {
        line.text = metrics.elidedText(line.text, Qt::ElideRight, std::max<qreal>(0, maxWidth));
        // Measured again because the elided text has a different width.
        width = metrics.horizontalAdvance(line.text);
    }
    line.font = font;
    line.size = size;
    line.width = width;
    line.height = lineHeight(metrics);
    // Half the leading goes above the glyphs: leading 4 and ascent 30 put the baseline 32 below
    // the top of the box.
    line.baseline = std::max<qreal>(0, metrics.leading()) / 2 + metrics.ascent();
    return line;
}

void CardTextLine::draw(QPainter& painter, QPointF topLeft, const QColor& color) const {
    if (text.isEmpty()) return;
    painter.setFont(font);
    painter.setPen(color);
    // drawText places text by its baseline, so the stored offset turns the box's top-left corner
    // into that point.
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + baseline), text);
}

} // namespace tocka
