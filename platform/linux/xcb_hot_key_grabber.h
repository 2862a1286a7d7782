#pragma once
// The hot-key port on X11: passive key grabs on the root window of a private connection,
// serviced from the Qt event loop of the thread that made the grabber (the main thread).
//
// Each combination is grabbed once for every state of the lock keys (Caps Lock, Num Lock and,
// when the keymap has it on a modifier, Scroll Lock), so a hot key works whatever lamps are on.
// A grab another client holds is refused (X's BadAccess) with a plain reason. A held
// combination fires once: the X server's auto-repeat sends a release and a press with the same
// time stamp, and such a press is not a new one.

#include <map>
#include <memory>
#include <vector>

#include <QString>

#include "platform/ports/availability.h"
#include "platform/ports/hot_key_grabber.h"

class QSocketNotifier;

namespace tocka {

class X11Connection;

class XcbHotKeyGrabber final : public HotKeyGrabber {
    Q_OBJECT
public:
    // Connects to `displayName`, or to $DISPLAY when empty. Without a connection every
    // registration is refused with the reason available() gives.
    explicit XcbHotKeyGrabber(const QString& displayName = {}, QObject* parent = nullptr);
    // Releases every grab.
    ~XcbHotKeyGrabber() override;

    Availability available() const { return availability_; }

    HotKeyResult registerHotKey(quint32 number, const KeyCombination& combination) override;
    void unregisterHotKey(quint32 number) override;

private:
    struct Grab {
        KeyCombination combination;
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;      // X mask of the combination's own modifiers
        std::vector<std::uint16_t> masks; // every grabbed mask: modifiers plus lock variants
    };

    // The lock-key masks to grab in addition to the plain one: every non-empty combination of
    // Lock, the Num Lock modifier and the Scroll Lock modifier, as the keymap has them now.
    std::vector<std::uint16_t> lockVariants() const;
    void releaseNow() const;
    void ungrab(const Grab& grab) const;
    void readEvents();
    void scheduleRead();
    void handleKey(bool press, std::uint8_t keycode, std::uint16_t state, std::uint32_t time);
    void connectionLost();

    std::unique_ptr<X11Connection> connection_;
    Availability availability_;
    QSocketNotifier* notifier_ = nullptr;
    std::map<quint32, Grab> grabs_;
    std::map<std::uint8_t, std::uint32_t> lastRelease_; // key code -> time of its last release
    bool readScheduled_ = false;
};

} // namespace tocka
