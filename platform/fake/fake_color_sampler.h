#pragma once
// ColorSampler for tests and headless runs: the desktop is an image the test sets; the test plays
// the user (moves, a click, Escape) and another program holding the pointer.

#include "platform/ports/color_sampler.h"

namespace tocka {

class FakeColorSampler final : public ColorSampler {
    Q_OBJECT
public:
    using ColorSampler::ColorSampler;

    QString begin() override;
    void cancel() override;
    bool active() const override { return active_; }
    QImage read(const QRect& area) override;

    // Test controls.
    void setDesktop(QImage image) { desktop_ = std::move(image); }
    // begin() fails with `reason` (empty: it succeeds again).
    void setGrabRefusal(QString reason) { refusal_ = std::move(reason); }
    int begins() const { return begins_; }
    QPoint pointer() const { return pointer_; }
    // The user moves the pointer (reported while a session runs).
    void movePointer(QPoint position);
    // The user clicks at `position`: the desktop's pixel there is picked. False when no session runs.
    bool click(QPoint position);
    // The user presses Escape. False when no session runs.
    bool pressEscape();

private:
    QImage desktop_;
    QString refusal_;
    QPoint pointer_{100, 100};
    bool active_ = false;
    int begins_ = 0;
};

} // namespace tocka
