#pragma once
// The colour sampler on X11: a session grabs the pointer (with a crosshair cursor) and the
// keyboard on the root window of a private connection read on the main thread; pixels are read
// with a plain GetImage of the root window and turned into RGB through the root visual's masks,
// whatever the screen's depth and byte order. A GetImage per read on one long-lived connection is
// cheap for the few pixels a loupe shows, and unlike a still of the screen-capture port it never
// includes the pointer's own image.

#include <memory>
#include <optional>

#include <QString>

#include "platform/ports/color_sampler.h"

class QSocketNotifier;

namespace tocka {

class X11Connection;

class X11ColorSampler final : public ColorSampler {
    Q_OBJECT
public:
    // `displayName` empty: $DISPLAY.
    explicit X11ColorSampler(QString displayName = {}, QObject* parent = nullptr);
    ~X11ColorSampler() override;

    QString begin() override;
    void cancel() override;
    bool active() const override { return active_; }
    QImage read(const QRect& area) override;

    // The texts begin() gives when a grab is refused.
    static QString pointerHeldText();
    static QString keyboardHeldText();

private:
    // Opens the connection when there is none (or the old one broke); the reason when it cannot.
    QString openConnection();
    void drainEvents();
    // Lets go of the pointer and the keyboard.
    void finish();

    QString displayName_;
    std::unique_ptr<X11Connection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::uint32_t cursor_ = 0;
    std::optional<std::uint8_t> escapeKeycode_;
    bool active_ = false;
};

} // namespace tocka
