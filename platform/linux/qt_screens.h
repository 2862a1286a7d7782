#pragma once
// The desktop's screens as Qt sees them on the X server: one entry per QScreen, the primary
// first, named after its output (QScreen::name()), its frame in X pixels (the desktop points of
// the pointer tap). changed() follows screens being added or removed and any screen's geometry.

#include <QList>

#include "platform/ports/screens.h"

class QScreen;

namespace tocka {

class QtScreens final : public Screens {
    Q_OBJECT
public:
    // Needs the application object; follows its screens from here on. Main thread.
    explicit QtScreens(QObject* parent = nullptr);

    QList<ScreenInfo> screens() const override;

    // The frame of one screen in X pixels: Qt keeps a screen's top-left corner in device pixels
    // and divides only its size by the device pixel ratio.
    static QRect nativeFrame(const QRect& geometry, double devicePixelRatio);

private:
    void follow(QScreen* screen);
};

} // namespace tocka
