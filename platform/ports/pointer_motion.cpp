#include "platform/ports/pointer_motion.h"

namespace tocka {

void PointerMotion::Listening::reset() {
    if (PointerMotion* motion = std::exchange(motion_, nullptr)) motion->release(std::exchange(id_, 0));
}

void PointerMotion::Listening::setRegion(const QRegion& region) {
    if (motion_) motion_->setRegion(id_, region);
}

PointerMotion::Listening PointerMotion::listen(const QRegion& region) {
    const int id = ++nextId_;
    regions_[id] = region;
    updateFilter(); // before the watching starts, so its first position is already judged by it
    if (!watching_) {
        {
            std::lock_guard guard(postLock_);
            side_ = Side::Unknown; // listeners start from where the pointer is
        }
        if (!startWatching()) {
            regions_.erase(id);
            updateFilter();
            return Listening();
        }
        watching_ = true;
    }
    ++listeners_;
    return Listening(this, id);
}

void PointerMotion::release(int id) {
    regions_.erase(id);
    updateFilter();
    if (listeners_ <= 0 || --listeners_ > 0) return;
    stopWatching();
    watching_ = false;
    std::lock_guard guard(postLock_);
    posted_.reset(); // a position already on its way is dropped on arrival
}

void PointerMotion::setRegion(int id, const QRegion& region) {
    auto it = regions_.find(id);
    if (it == regions_.end() || it->second == region) return;
    it->second = region;
    updateFilter();
}

void PointerMotion::updateFilter() {
    std::optional<QRegion> filter;
    if (!regions_.empty()) {
        filter.emplace();
        for (const auto& [id, region] : regions_) {
            if (region.isEmpty()) {
                filter.reset(); // someone wants every position
                break;
            }
            *filter += region;
        }
    }
    std::lock_guard guard(postLock_);
    if (filter == filter_) return;
    filter_ = std::move(filter);
    side_ = Side::Unknown; // the next position goes on, whichever side of the new region it is
}

void PointerMotion::post(QPointF pixels) {
    {
        std::lock_guard guard(postLock_);
        if (filter_) {
            const bool inside = filter_->contains(pixels.toPoint());
            const Side before = std::exchange(side_, inside ? Side::Inside : Side::Outside);
            // Outside, and the one before was too: nobody needs it.
            if (!inside && before == Side::Outside) return;
        }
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
