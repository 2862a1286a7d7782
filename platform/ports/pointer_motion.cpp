#include "platform/ports/pointer_motion.h"

namespace tocka {

void PointerMotion::Listening::reset() {
    if (PointerMotion* motion = std::exchange(motion_, nullptr)) motion->release(std::exchange(id_, 0));
}

void PointerMotion::Listening::setRegion(const QRegion& region) {
    if (motion_) motion_->setRegion(id_, region);
}

void PointerMotion::Listening::setGist(Gist gist) {
    if (motion_) motion_->setGist(id_, std::move(gist));
}

PointerMotion::Listening PointerMotion::listen(const QRegion& region) {
    const int id = ++nextId_;
    regions_[id] = region;
    updateFilter(); // before the watching starts, so its first position is already judged by it
    if (!watching_) {
        {
            std::lock_guard guard(postLock_);
            side_ = Side::Unknown; // listeners start from where the pointer is
            lastRead_.reset();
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
    {
        std::lock_guard guard(postLock_);
        gists_.erase(id);
    }
    updateFilter();
    if (listeners_ <= 0 || --listeners_ > 0) return;
    stopWatching();
    watching_ = false;
    std::lock_guard guard(postLock_);
    posted_.reset(); // a position already on its way is dropped on arrival
    lastRead_.reset();
}

void PointerMotion::setRegion(int id, const QRegion& region) {
    auto it = regions_.find(id);
    if (it == regions_.end() || it->second == region) return;
    it->second = region;
    updateFilter();
}

void PointerMotion::setGist(int id, Gist gist) {
    if (!regions_.contains(id)) return;
    std::optional<QPointF> newest;
    {
        std::lock_guard guard(postLock_);
        newest = lastRead_;
        if (gist) {
            std::optional<std::uint64_t> last;
            if (newest) last = gist(*newest);
            gists_[id] = GistState{std::move(gist), last};
        } else {
            gists_.erase(id);
        }
    }
    updateFilter();
    // The newest position goes on again, judged by the new gist from then on.
    if (newest) hand(*newest, false);
}

void PointerMotion::updateFilter() {
    std::lock_guard guard(postLock_);
    bool plain = false, everywhere = false;
    QRegion united;
    for (const auto& [id, region] : regions_) {
        if (gists_.contains(id)) continue; // a gist stands in for the region
        plain = true;
        if (region.isEmpty()) everywhere = true; // someone wants every position
        else united += region;
    }
    plain_ = plain;
    gistsOnly_.store(!plain && !gists_.empty(), std::memory_order_relaxed);
    std::optional<QRegion> filter;
    if (plain && !everywhere) filter = united;
    if (filter == filter_) return;
    filter_ = std::move(filter);
    side_ = Side::Unknown; // the next position goes on, whichever side of the new region it is
}

bool PointerMotion::wantedLocked(QPointF pixels) {
    lastRead_ = pixels;
    bool wanted = false;
    if (plain_) {
        wanted = true;
        if (filter_) {
            const bool inside = filter_->contains(pixels.toPoint());
            const Side before = std::exchange(side_, inside ? Side::Inside : Side::Outside);
            // Outside, and the one before was too: nobody needs it.
            if (!inside && before == Side::Outside) wanted = false;
        }
    }
    for (auto& [id, state] : gists_) {
        const std::uint64_t gist = state.gist(pixels);
        if (state.last == gist) continue;
        state.last = gist;
        wanted = true;
    }
    return wanted;
}

void PointerMotion::post(QPointF pixels) { hand(pixels, true); }

void PointerMotion::hand(QPointF pixels, bool judge) {
    {
        std::lock_guard guard(postLock_);
        if (judge && !wantedLocked(pixels)) return;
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
