/*
 * Stores the new screens before announcing them, so listeners read the new list.
 */
#include "platform/fake/fake_screens.h"

namespace tocka {

void FakeScreens::setScreens(const QList<ScreenInfo>& screens) {
    screens_ = screens;
    emit changed();
}

} // namespace tocka
