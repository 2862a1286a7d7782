#pragma once
// Screens for tests and headless runs: one 1440 x 900 screen until a test sets others.

#include "platform/ports/screens.h"

namespace tocka {

class FakeScreens final : public Screens {
    Q_OBJECT
public:
    using Screens::Screens;

    QList<ScreenInfo> screens() const override { return screens_; }
    // Replaces the screens and emits changed().
    void setScreens(const QList<ScreenInfo>& screens);

private:
    QList<ScreenInfo> screens_{ScreenInfo{QStringLiteral("fake-0"), QRect(0, 0, 1440, 900)}};
};

} // namespace tocka
