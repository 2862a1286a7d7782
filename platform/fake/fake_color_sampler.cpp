/*
 * Plays a pick session that runs from a begin() that is not refused until a click, Escape or
 * cancel() ends it. State changes before each signal goes out, so a directly connected slot
 * already sees the session as ended or running.
 */
#include "platform/fake/fake_color_sampler.h"

#include <QPainter>

namespace tocka {

QString FakeColorSampler::begin() {
    if (active_) return {};
    if (!refusal_.isEmpty()) return refusal_;
    active_ = true;
    ++begins_;
    emit moved(pointer_);
    return {};
}

void FakeColorSampler::cancel() {
    if (!active_) return;
    active_ = false;
    emit cancelled();
}

QImage FakeColorSampler::read(const QRect& area) {
    // A new QImage has undefined pixels; the black fill is what shows where the area reaches past
    // the desktop image.
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.drawImage(QPoint(0, 0), desktop_, area);
    return image;
}

void FakeColorSampler::movePointer(QPoint position) {
    pointer_ = position;
    if (active_) emit moved(position);
}

bool FakeColorSampler::click(QPoint position) {
    if (!active_) return false;
    pointer_ = position;
    active_ = false;
    const QImage pixel = read(QRect(position, QSize(1, 1)));
    emit picked(QColor(pixel.pixel(0, 0)), position);
    return true;
}

bool FakeColorSampler::pressEscape() {
    if (!active_) return false;
    active_ = false;
    emit cancelled();
    return true;
}

} // namespace tocka
