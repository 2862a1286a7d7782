#pragma once
// The desktop's screens as Qt sees them on the X server: one entry per QScreen, the primary
// first, named after its output (QScreen::name()), its frame and work area in Qt's logical
// points (QScreen::geometry(), what windows use) with its device pixel ratio as the scale.
// changed() follows screens being added or removed and any screen's geometry. Built-in panels
// are found through RandR once per change of the screens.

#include <QList>
#include <QStringList>

#include "platform/ports/screens.h"

class QScreen;

namespace tocka {

class QtScreens final : public Screens {
    Q_OBJECT
public:
    // Needs the application object; follows its screens from here on. Main thread.
    explicit QtScreens(QObject* parent = nullptr);

    QList<ScreenInfo> screens() const override;

    // Whether an output of this name and RandR ConnectorType ("" when it has none) is a laptop's
    // own panel.
    static bool isBuiltInOutput(const QString& name, const QString& connectorType);

private:
    void follow(QScreen* screen);
    void readBuiltIn();

    QStringList builtIn_; // output names
};

} // namespace tocka
