#pragma once
// PointerMotion for tests and headless runs: tests move the pointer; positions arrive on the
// main thread (the next time the event loop runs) while someone listens.

#include "platform/ports/pointer_motion.h"

namespace tocka {

class FakePointerMotion final : public PointerMotion {
    Q_OBJECT
public:
    using PointerMotion::PointerMotion;

    Availability available() const override { return availability_; }
    void setAvailability(Availability a) { availability_ = std::move(a); }

    // Moves the pointer; delivered as the real watch delivers. Any thread.
    void moveTo(QPointF pixels) {
        if (watching()) post(pixels);
    }
    // Presses or releases the left button, delivered the same way.
    void pressLeft() {
        if (watching()) postLeftButton(true);
    }
    void releaseLeft() {
        if (watching()) postLeftButton(false);
    }
    int startCount() const { return starts_; }

protected:
    bool startWatching() override {
        if (!availability_) return false;
        ++starts_;
        return true;
    }
    void stopWatching() override {}

private:
    Availability availability_;
    int starts_ = 0;
};

} // namespace tocka
