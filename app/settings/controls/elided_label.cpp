#include "app/settings/controls/elided_label.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

namespace tocka {

namespace {

// Control characters, line and paragraph separators and the bidi embeddings, overrides and
// isolates (which would turn the rest of a row around) as blanks.
QString oneLine(const QString& text) {
    QString line = text;
    for (QChar& c : line) {
        const QChar::Category category = c.category();
        const char16_t u = c.unicode();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            c = QLatin1Char(' ');
    }
    return line;
}

} // namespace

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // The row gives it the room left over, never less than the minimum.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(kMinimumWidth);
    setText(text);
}

void ElidedLabel::setText(const QString& text) {
    full_ = oneLine(text);
    setAccessibleName(full_);
    elide();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {std::max(kMinimumWidth, metrics.horizontalAdvance(full_) + 1), metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {kMinimumWidth, fontMetrics().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()));
    if (shown != QLabel::text()) QLabel::setText(shown);
    setToolTip(shown == full_ ? QString() : full_);
}

} // namespace tocka
