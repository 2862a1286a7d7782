/*
 * Lays out one line of text with each digit in a cell as wide as the font's widest digit, and
 * paints it. layOut() is the single walk over the text. tabularWidth() runs it with a callback
 * that does nothing, just to get the width, and paintEvent() runs it again to draw, so the
 * measured and the painted positions cannot drift apart. The size hints add the contents margins
 * to that same width.
 */
#include "app/settings/controls/tabular_digits_label.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "app/settings/controls/card.h"

namespace tocka {

namespace {

qreal digitWidth(const QFontMetricsF& metrics) {
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

// ASCII digits only: digits of other scripts count as other characters and keep their own advance.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Calls `run(text, x, cellWidth)` for each run of the text: a single digit with the cell width,
// or a stretch of other characters with 0; returns the whole width.
template <typename Run>
qreal layOut(const QString& text, const QFontMetricsF& metrics, Run&& run) {
    // With a cell of 8 and a colon 3 wide, "12:30" is placed at x = 0, 8, 16, 19 and 27, and the
    // returned width is 35.
    const qreal cell = digitWidth(metrics);
    qreal x = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        if (isDigit(text[start])) {
            run(text.mid(start, 1), x, cell);
            x += cell;
            ++start;
            continue;
        }
        // Other characters stay together in one run, so shaping and kerning inside the stretch
        // still work.
        qsizetype end = start;
        while (end < text.size() && !isDigit(text[end])) ++end;
        const QString other = text.mid(start, end - start);
        run(other, x, 0.0);
        x += metrics.horizontalAdvance(other);
        start = end;
    }
    return x;
}

} // namespace

TabularDigitsLabel::TabularDigitsLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void TabularDigitsLabel::setSecondary(bool secondary) {
    secondary_ = secondary;
    // A repaint is enough: the colour does not affect the width, so the layout need not ask again.
    update();
}

qreal TabularDigitsLabel::tabularWidth(const QString& text, const QFont& font) {
    return layOut(text, QFontMetricsF(font), [](const QString&, qreal, qreal) {});
}

QSize TabularDigitsLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // Rounded up, because a hint cut to whole pixels could be narrower than the text.
    return {int(std::ceil(tabularWidth(text(), font()))) + margins.left() + margins.right(),
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize TabularDigitsLabel::minimumSizeHint() const { return sizeHint(); }

void TabularDigitsLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.setPen(secondary_ && isEnabled() ? secondaryTextColor(palette()) : palette().color(group, foregroundRole()));
    const QFontMetricsF metrics(font());
    const QRect box = contentsRect();
    const qreal width = tabularWidth(text(), font());
    qreal left = box.left();
    // QRect::right() is the last pixel inside the box, so the edge itself is one further.
    if (alignment() & Qt::AlignRight) left = box.right() + 1 - width;
    else if (alignment() & Qt::AlignHCenter) left = box.left() + (box.width() - width) / 2;
    // drawText() at a point takes the baseline, hence the ascent on top of the centred line's top.
    const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    layOut(text(), metrics, [&](const QString& run, qreal x, qreal cell) {
        // A digit narrower than its cell is centred in it: 5 wide in a cell of 8 starts 1.5 in.
        // Other runs have a cell of 0 and start at x.
        const qreal inset = cell > 0 ? (cell - metrics.horizontalAdvance(run)) / 2 : 0;
        painter.drawText(QPointF(left + x + inset, baseline), run);
    });
}

} // namespace tocka
