#include "app/settings/controls/slider_row.h"

#include <cmath>

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include "app/settings/controls/card.h"
#include "core/settings/value_texts.h"

namespace tocka {

SliderRow::SliderRow(const QString& label, Binding<double> value, double lower, double upper,
                     std::optional<double> step, Format format, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), lower_(lower), upper_(upper),
      step_(step && *step > 0 ? *step : kContinuousPrecision), format_(std::move(format)) {
    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFixedWidth(kLabelWidth);
    label_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // A long label is confined to its column and wraps there.
    label_->setWordWrap(true);

    slider_ = new QSlider(Qt::Horizontal, this);
    // A continuous slider is one stepped by what its text can show.
    const int positions = std::max(1, int(std::llround((upper_ - lower_) / step_)));
    slider_->setRange(0, positions);
    slider_->setPageStep(std::max(1, positions / 10));
    slider_->setAccessibleName(label);
    // The wheel scrolls the page; only a slider the user has focused takes it.
    slider_->setFocusPolicy(Qt::StrongFocus);
    slider_->installEventFilter(this);
    label_->setBuddy(slider_);
    // Without a label the row is only the slider and its value (the caller names the slider).
    if (label.isEmpty()) label_->hide();

    valueLabel_ = new QLabel(this);
    valueLabel_->setTextFormat(Qt::PlainText);
    valueLabel_->setFixedWidth(kValueWidth);
    valueLabel_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font().pointSizeF() > 0 ? font().pointSizeF() : digits.pointSizeF());
    valueLabel_->setFont(digits);
    QPalette pal = valueLabel_->palette();
    pal.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    valueLabel_->setPalette(pal);
    // No name of its own: assistive tools read the value text itself ("80%").

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label_);
    row->addWidget(slider_, 1);
    row->addWidget(valueLabel_);

    connect(slider_, &QSlider::valueChanged, this, &SliderRow::moved);
    if (value_.observe) value_.observe(this, [this] { refresh(); });
    refresh();
}

bool SliderRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == slider_ && event->type() == QEvent::Wheel && !slider_->hasFocus()) {
        event->ignore(); // goes on to the scroll area
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString SliderRow::valueText() const { return valueLabel_->text(); }

int SliderRow::positionFor(double value) const {
    if (!std::isfinite(value) || upper_ <= lower_) return value > upper_ ? slider_->maximum() : 0;
    const double clamped = std::clamp(value, lower_, upper_);
    return int(std::llround((clamped - lower_) / (upper_ - lower_) * slider_->maximum()));
}

double SliderRow::valueAt(int position) const {
    if (position >= slider_->maximum()) return upper_;
    return ValueTexts::steppedValue(lower_, step_, position);
}

void SliderRow::refresh() {
    const double value = value_.get();
    const QSignalBlocker blocker(slider_);
    slider_->setValue(positionFor(value));
    valueLabel_->setText(QString::fromStdString(format_(value)));
}

void SliderRow::moved(int position) {
    const double value = valueAt(position);
    valueLabel_->setText(QString::fromStdString(format_(value)));
    value_.set(value);
}

} // namespace tocka
