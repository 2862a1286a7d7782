/*
 * Ties a checkbox to a Binding<bool> and does its own text layout. A click emits toggled, which
 * writes to the binding; a change seen through the binding comes back through refresh(), which
 * sets the check state with signals blocked. Sizes, painting and the public shown...() rectangles
 * are built from the same helpers (indicatorRect, textRect, lineHeight, contentTop), so a change
 * to one of these moves measurement and drawing together.
 */
#include "app/settings/controls/toggle.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "app/settings/controls/text_button.h"

namespace tocka {

Toggle::Toggle(const QString& text, Binding<bool> value, QWidget* parent) : QCheckBox(parent), value_(std::move(value)) {
    // A checkbox's text is taken literally apart from "&", which would become a shortcut.
    setText(escapedMnemonic(text));
    // The undoubled text is kept for measuring and painting, which use no mnemonic flag and so
    // draw "&" as it is.
    shown_ = text;
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QCheckBox::toggled, this, [this](bool on) { value_.set(on); });
    // A binding may come without observe; then the box follows outside changes only when refresh()
    // is called.
    if (value_.observe) value_.observe(this, [this] { refresh(); });
    refresh();
}

void Toggle::setLabel(const QString& text) {
    // Compared with shown_, not text(), which holds the doubled ampersands.
    if (shown_ == text) return;
    setText(escapedMnemonic(text));
    shown_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void Toggle::refresh() {
    // Without this, setChecked() would emit toggled and the value just read would be set again.
    const QSignalBlocker blocker(this);
    setChecked(value_.get());
}

namespace {

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
constexpr int kWidestLine = 440; // a wider text wraps rather than widening its pane

} // namespace

// Callers use this box for its size and right edge; its vertical place on screen comes from
// shownIndicator().
QRect Toggle::indicatorRect() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
}

QRect Toggle::textRect(int width, int height) const {
    const QRect indicator = indicatorRect();
    const int x = indicator.right() + 1 + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    // At least 1 wide, so that wrapping still has a valid width in a widget narrower than the
    // indicator.
    return {x, 0, std::max(1, width - x), height};
}

int Toggle::lineHeight() const { return std::max(indicatorRect().height(), fontMetrics().height()); }

int Toggle::heightForWidth(int width) const {
    // The huge height leaves the width as the only limit on wrapping.
    const QRect text = fontMetrics().boundingRect(textRect(width, 100000), kTextFlags, shown_);
    const int textOffset = (lineHeight() - fontMetrics().height()) / 2;
    // With an indicator 20 high, a font 16 high and wrapped text 32 high, the offset is 2 and the
    // result max(20, 34) + 2 = 36. The extra 2 leaves room for the 1 pixel that drawing starts
    // below contentTop().
    return std::max(lineHeight(), textOffset + text.height()) + 2;
}

// A widget 50 high that needs 36 starts its block at 7; one that is too short starts at 0, so the
// first line stays visible.
int Toggle::contentTop() const { return std::max(0, (height() - heightForWidth(width())) / 2); }

QRect Toggle::shownIndicator() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    // Must stay the same rectangle as in paintEvent(), or the reported indicator would not be
    // where it is drawn.
    option.rect = QRect(0, contentTop() + 1, width(), lineHeight());
    return style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
}

QRect Toggle::shownFirstLine() const {
    const int top = contentTop() + 1 + (lineHeight() - fontMetrics().height()) / 2;
    const QRect text = textRect(width(), height());
    return {text.x(), top, text.width(), fontMetrics().height()};
}

QSize Toggle::sizeHint() const {
    const QRect indicator = indicatorRect();
    const int lineWidth = fontMetrics().horizontalAdvance(shown_);
    const int width = std::min(kWidestLine, indicator.right() + 1 + 6 + lineWidth + 2);
    return {width, heightForWidth(width)};
}

QSize Toggle::minimumSizeHint() const {
    // Asks for no more than 120 pixels of text, so a long label can shrink and wrap; the height is
    // then the one for that narrow width.
    const int width = indicatorRect().right() + 1 + 6 + std::min(120, fontMetrics().horizontalAdvance(shown_));
    return {width, heightForWidth(width)};
}

void Toggle::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // With no text the style draws just the indicator; the wrapped text is drawn below by hand.
    option.text.clear();
    // The indicator in the first line's band, not centred on the whole widget.
    option.rect = QRect(0, contentTop() + 1, width(), lineHeight());
    painter.drawControl(QStyle::CE_CheckBox, option);
    const QRect firstLine = shownFirstLine();
    const QRect text(firstLine.x(), firstLine.y(), firstLine.width(), std::max(1, height() - firstLine.y()));
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(text, kTextFlags, shown_);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = fontMetrics().boundingRect(text, kTextFlags, shown_).adjusted(-2, -1, 2, 1);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

// Takes in the empty space around the text too, where QCheckBox would accept only the style's
// click area.
bool Toggle::hitButton(const QPoint& pos) const { return rect().contains(pos); }

} // namespace tocka
