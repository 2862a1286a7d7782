/*
 * Draws the settings cards and builds the text and divider widgets that go in them. A Card stacks
 * its content in one vertical layout, below the title if there is one, and paints its own rounded
 * box. Fonts and most colours are derived from the widget's font and palette, so they start from
 * the surrounding style. NoteText recomputes its colour when its tone, palette or parent changes.
 */
#include "app/settings/controls/card.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/settings/controls/brand_colors.h"

namespace tocka {

QColor secondaryTextColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

QFont calloutFont(const QFont& base) {
    QFont font = base;
    // A font sized in pixels reports a point size of -1, so it is scaled by pixels instead, cut to
    // a whole number and kept at 9 or more: 12 pixels become 11.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.92);
    else font.setPixelSize(std::max(9, int(font.pixelSize() * 0.92)));
    return font;
}

QFont scaledFont(const QFont& base, double factor) {
    QFont font = base;
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
    else font.setPixelSize(std::max(8, int(font.pixelSize() * factor)));
    return font;
}

QFont captionFont(const QFont& base) { return scaledFont(base, 0.85); }

QFont headlineFont(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    // A font sized in pixels only turns bold and keeps its size.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 1.05);
    return font;
}

Card::Card(const std::optional<QString>& title, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kSpacing);
    if (title) {
        title_ = new QLabel(*title, this);
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(headlineFont(font()));
        layout->addWidget(title_);
        setAccessibleName(*title);
    }
    body_ = layout;
    // Maximum makes the hinted height the upper limit, so spare room in a pane does not stretch
    // the card.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void Card::add(QWidget* widget) { body_->addWidget(widget); }
void Card::add(QLayout* layout) { body_->addLayout(layout); }

// stretchAt is the index of the widget that the stretch goes before: with two widgets, 1 pushes
// them apart, 2 or more puts it after the last, and a negative value adds none. The card's layout
// owns the returned row.
QHBoxLayout* Card::addRow(std::initializer_list<QWidget*> widgets, int stretchAt) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    int index = 0;
    for (QWidget* widget : widgets) {
        if (index == stretchAt) row->addStretch(1);
        row->addWidget(widget);
        ++index;
    }
    if (stretchAt >= index) row->addStretch(1);
    body_->addLayout(row);
    return row;
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The active text colour: a disabled card keeps its box while its content greys out.
    QColor fill = palette().color(QPalette::Active, QPalette::WindowText);
    fill.setAlphaF(float(kFillOpacity));
    QPainterPath path;
    // The half-pixel inset keeps the antialiased edge inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(path, fill);
}

NoteText::NoteText(const QString& text, QWidget* parent, Tone tone) : QLabel(text, parent), tone_(tone) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setFont(calloutFont(font()));
    // Keeps the height-for-width that word wrapping set: without it the note is as tall as for
    // a narrow width and its text floats in the extra space.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyColor();
}

void NoteText::setTone(Tone tone) {
    if (tone_ == tone) return;
    tone_ = tone;
    applyColor();
}

void NoteText::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // applyColor() sets the palette, which sends a PaletteChange back here; the applying_ flag
    // stops that from recursing. A new parent counts too, since its palette is the starting point.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !applying_) applyColor();
}

void NoteText::applyColor() {
    applying_ = true;
    QPalette pal = palette();
    // The inherited palette, not our own tinted copy, gives the text colour to start from.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
    QColor color;
    switch (tone_) {
    case Tone::secondary: color = secondaryTextColor(base); break;
    case Tone::error: color = errorRed(); break;
    case Tone::warning: color = brandOrange(); break;
    case Tone::success: color = successGreen(); break;
    }
    // Without a group, setColor() fills the active, inactive and disabled groups alike, so the
    // disabled colour has to be put back afterwards.
    pal.setColor(QPalette::WindowText, color);
    // Disabled, the text greys out like the controls around it.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, base.color(QPalette::Disabled, QPalette::WindowText));
    setPalette(pal);
    applying_ = false;
}

QLabel* makePageTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    // A fixed pixel size, so the title does not grow or shrink with the application's font.
    font.setPixelSize(22);
    label->setFont(font);
    label->setAccessibleName(text);
    return label;
}

QLabel* makePlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text shows any markup in the string literally. The accessible name is set once here
    // and does not follow a later setText().
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(text);
    return label;
}

QFrame* makeDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace tocka
