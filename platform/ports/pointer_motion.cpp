#include "platform/ports/pointer_motion.h"

namespace tocka {

void PointerMotion::Listening::reset() {
    if (PointerMotion* motion = std::exchange(motion_, nullptr)) motion->release();
}

PointerMotion::Listening PointerMotion::listen() {
    if (!watching_) {
        if (!startWatching()) return Listening();
        watching_ = true;
    }
    ++listeners_;
    return Listening(this);
}

void PointerMotion::release() {
    if (listeners_ <= 0 || --listeners_ > 0) return;
    stopWatching();
    watching_ = false;
    std::lock_guard guard(postLock_);
    posted_.reset(); // a position already on its way is dropped on arrival
}

void PointerMotion::post(QPointF pixels) {
    {
        std::lock_guard guard(postLock_);
        const bool waiting = posted_.has_value();
        posted_ = pixels;
        if (waiting) return;
    }
    QMetaObject::invokeMethod(this, &PointerMotion::deliverPosted, Qt::QueuedConnection);
}

void PointerMotion::postLeftButton(bool down) {
    // A position still waiting was taken before the button: it goes along, first. Positions
    // posted after this wait for a delivery queued after it.
    std::optional<QPointF> before;
    {
        std::lock_guard guard(postLock_);
        before = std::exchange(posted_, std::nullopt);
    }
    QMetaObject::invokeMethod(
        this,
        [this, down, before] {
            if (!watching_) return;
            if (before) emit moved(*before);
            if (down) emit leftPressed();
            else emit leftReleased();
        },
        Qt::QueuedConnection);
}

void PointerMotion::deliverPosted() {
    std::optional<QPointF> position;
    {
        std::lock_guard guard(postLock_);
        position = std::exchange(posted_, std::nullopt);
    }
    if (position && watching_) emit moved(*position);
}

} // namespace tocka
