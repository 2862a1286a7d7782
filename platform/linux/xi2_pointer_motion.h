#pragma once
// PointerMotion from XInput 2.2 raw motion (and raw presses and releases of the left button) of
// the master pointers, on a private X connection and a thread of its own ("tocka.motion"), both
// alive only while someone listens.
//
// Raw events carry no position: the thread asks the server where the pointer is
// (QueryPointer on its own connection), at most once per kMinIntervalMs; motion arriving sooner
// is answered by one query when the interval is over. While every listener has a gist the
// questions go out on a second connection and each answer is read at the next move (or when
// the pointer comes to rest), so the thread wakes once a move instead of twice. Listen-only:
// selecting raw events on the root window changes nothing for other clients.

#include <QString>

#include "platform/linux/x11_tap_thread.h"
#include "platform/ports/pointer_motion.h"

namespace tocka {

class Xi2PointerMotion final : public PointerMotion {
    Q_OBJECT
public:
    // `displayName` empty: $DISPLAY.
    explicit Xi2PointerMotion(QString displayName = {}, QObject* parent = nullptr);
    ~Xi2PointerMotion() override;

    Availability available() const override;

protected:
    bool startWatching() override;
    void stopWatching() override;

private:
    const QString displayName_;
    X11TapAvailability availability_;
    X11TapThread thread_;
};

} // namespace tocka
