/*
 * Lays out and paints the small widgets of the health views from the values passed to their set()
 * methods. The tile keeps its texts in three labels and recolours them or refits the figure when
 * values, palette or width change. The bar and the sparkline store what they are given, request a
 * repaint and work out their geometry while painting, so a resize needs no extra step. Backgrounds
 * and secondary text take their colour from the palette and follow a theme change.
 */
#include "app/health/health_widgets.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "core/health/health_samples.h"
#include "render/share/card_style.h"

namespace tocka {

QColor healthGreen() { return QColor(0x2E, 0xA0, 0x43); }
QColor healthOrange() { return QColor(0xE8, 0x7A, 0x10); }
QColor healthRed() { return QColor(0xD9, 0x34, 0x2B); }

HealthTile::HealthTile(QWidget* parent) : QFrame(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(2);
    label_ = new QLabel(this);
    value_ = new QLabel(this);
    note_ = new QLabel(this);
    for (QLabel* l : {label_, value_, note_}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // An ignored width lets the layout make a label narrower than its text, so a long value
        // cannot push the tile wider; fitValue() shrinks the figure instead.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(l);
    }
    label_->setFont(captionFont(font()));
    note_->setFont(scaledFont(font(), 0.78));
    value_->setFont(cardFont(kValuePixelSize, CardWeight::bold));
    // The height of the full-size font stays reserved, so the tile does not get lower when
    // fitValue() picks a smaller one.
    value_->setMinimumHeight(QFontMetrics(value_->font()).height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMinimumWidth(90);
    note_->hide();
}

void HealthTile::set(const QString& label, const QString& value, const std::optional<QString>& note, QColor tint) {
    label_->setText(label);
    value_->setText(value);
    note_->setText(note.value_or(QString()));
    note_->setVisible(note.has_value());
    tint_ = tint;
    QStringList parts{label, value};
    if (note) parts << *note;
    setAccessibleName(parts.join(QStringLiteral(", ")));
    // The null event means "recolour now": it skips the base class and the type check and applies
    // the tint just stored.
    changeEvent(nullptr);
    fitValue();
}

QString HealthTile::label() const { return label_->text(); }
QString HealthTile::value() const { return value_->text(); }
// isHidden() reflects the note's own hidden state. isVisible() would also be false while the
// tile's window is not yet shown, and a set note would read as empty.
QString HealthTile::note() const { return note_->isHidden() ? QString() : note_->text(); }

void HealthTile::changeEvent(QEvent* event) {
    if (event) QFrame::changeEvent(event);
    if (event && event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange) return;
    const QColor secondary = secondaryTextColor(palette());
    for (QLabel* l : {label_, note_}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, secondary);
        l->setPalette(p);
    }
    QPalette p = value_->palette();
    p.setColor(QPalette::WindowText, tint_.isValid() ? tint_ : palette().color(QPalette::WindowText));
    value_->setPalette(p);
}

void HealthTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fitValue();
}

// The figure shrinks, down to 0.6 of its size, until it fits the tile's width.
void HealthTile::fitValue() {
    // 20 is the layout's left and right margins of 10 each, so a tile 110 wide leaves 90 for the
    // figure. Change it together with the margins in the constructor.
    const int room = std::max(1, width() - 20);
    int pixels = kValuePixelSize;
    // 22 * 0.6 is 13.2, rounded up to 14, so the size never falls below the minimum scale. The
    // search starts again from 22 on each call, which lets the figure grow back when the tile
    // widens.
    const int smallest = int(std::ceil(kValuePixelSize * kMinimumScale));
    while (pixels > smallest && QFontMetrics(cardFont(pixels, CardWeight::bold)).horizontalAdvance(value_->text()) > room)
        --pixels;
    if (value_->font().pixelSize() != pixels) value_->setFont(cardFont(pixels, CardWeight::bold));
}

void HealthTile::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.045);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    QFrame::paintEvent(event);
}

HealthBar::HealthBar(int height, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HealthBar::set(double fraction, QColor tint) {
    fraction_ = fraction;
    tint_ = tint;
    update();
}

double HealthBar::fillWidth(double fraction, double width, double height) {
    double f = std::isfinite(fraction) && fraction > 0 ? std::min(fraction, 1.0) : 0.0;
    return std::max(height, width * f);
}

void HealthBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double h = height();
    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.08);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, 0, width(), h), h / 2, h / 2);
    painter.setBrush(tint_);
    // The minimum width from fillWidth() can exceed a very narrow bar: at width 5 and height 8 it
    // returns 8, and the fill is held to 5.
    painter.drawRoundedRect(QRectF(0, 0, std::min<double>(width(), fillWidth(fraction_, width(), h)), h), h / 2, h / 2);
}

HealthSparkline::HealthSparkline(int height, QWidget* parent) : QWidget(parent) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HealthSparkline::set(std::vector<double> values, int slotCount, QColor tint) {
    values_ = std::move(values);
    slots_ = slotCount;
    tint_ = tint;
    update();
}

void HealthSparkline::paintEvent(QPaintEvent*) {
    const auto points = Sparkline::points(values_, slots_, width(), height());
    if (points.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath area;
    area.moveTo(points.front().x, height());
    for (const auto& p : points) area.lineTo(p.x, p.y);
    area.lineTo(points.back().x, height());
    area.closeSubpath();
    QColor fill = tint_;
    fill.setAlphaF(0.18);
    painter.fillPath(area, fill);
    // The line is a path of its own, because stroking the closed area would also draw its sides
    // and the baseline.
    QPainterPath line;
    line.moveTo(points.front().x, points.front().y);
    for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i].x, points[i].y);
    QPen pen(tint_, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter.strokePath(line, pen);
}

} // namespace tocka
