/*
 * Draws a checkable tile by hand from the button's text, its symbol and its checked, pressed and
 * focus states. The setters store a value and schedule a repaint; paintEvent then picks the
 * colours, centres symbol and title as one block and gets the cut title from shownTitle. titleFont
 * is shared by measuring, cutting and drawing, so the three agree on the text's size.
 */
#include "app/settings/controls/focus_tile_button.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/symbol_icon.h"

namespace tocka {

FocusTileButton::FocusTileButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void FocusTileButton::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    // Gaining or losing a symbol changes the content height in sizeHint by 24 px, so the layout
    // has to ask again.
    updateGeometry();
    update();
}

void FocusTileButton::setTitle(const QString& title) {
    if (title == text()) return;
    setText(title);
    update();
}

QFont FocusTileButton::titleFont() const {
    QFont f = calloutFont(font());
    f.setWeight(QFont::DemiBold);
    return f;
}

QString FocusTileButton::shownTitle() const {
    // One line: line breaks in the title become spaces before it is cut to the width.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    const int width = std::max(0, this->width() - 2 * kHorizontalPadding);
    return QFontMetrics(titleFont()).elidedText(line, Qt::ElideRight, width);
}

// A symbol over a 16 px title line needs 20 + 24 + 16 = 60 px and is raised to 64; a 22 px line
// gives 66.
QSize FocusTileButton::sizeHint() const {
    const QFontMetrics metrics(titleFont());
    const int symbolHeight = symbol_.empty() ? 0 : kSymbolSize + kSpacing;
    const int height = std::max(kMinimumHeight, 2 * kVerticalPadding + symbolHeight + metrics.height());
    return {std::max(kMinimumHeight, metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding), height};
}

// The width leaves no room for text, so a layout may make the tile narrower than its title, which
// is then elided.
QSize FocusTileButton::minimumSizeHint() const { return {2 * kHorizontalPadding, sizeHint().height()}; }

void FocusTileButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = active();
    const QColor primary = palette().color(QPalette::WindowText);

    QColor fill = on ? brandOrange() : primary;
    fill.setAlphaF(float(on ? (isDown() ? kPressedActiveOpacity : 1.0)
                            : (isDown() ? kPressedInactiveFillOpacity : kInactiveFillOpacity)));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, fill);

    const QColor ink = on ? QColor(Qt::white) : primary;
    const QFont font = titleFont();
    const QFontMetrics metrics(font);
    const int symbolHeight = symbol_.empty() ? 0 : kSymbolSize + kSpacing;
    const int contentHeight = symbolHeight + metrics.height();
    // In a 64 px tile with a symbol and a 16 px line the block is 40 px high: the symbol starts at
    // 12 and the title at 36.
    int top = (height() - contentHeight) / 2;
    if (!symbol_.empty()) {
        const QRect box((width() - kSymbolSize) / 2, top, kSymbolSize, kSymbolSize);
        SymbolIcon::icon(symbol_, ink).paint(&painter, box);
        top += symbolHeight;
    }
    painter.setFont(font);
    painter.setPen(ink);
    const QRect line(kHorizontalPadding, top, std::max(0, width() - 2 * kHorizontalPadding), metrics.height());
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shownTitle());

    if (hasFocus()) {
        // White stands out on the orange fill. The ring is inset by 2 px and its radius reduced by
        // as much, so it runs parallel to the tile's edge.
        painter.setPen(QPen(on ? QColor(Qt::white) : palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), kRadius - 2, kRadius - 2);
    }
}

} // namespace tocka
