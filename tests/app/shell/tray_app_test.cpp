/*
 * Checks that the tray menu is rebuilt when it opens and can ask to quit, and that the drawn icon
 * has visible ink at each of its sizes.
 */
#include "app/shell/tray_app.h"

#include <QAction>
#include <QMenu>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tocka {
namespace {

QStringList titles(const QMenu& menu) {
    QStringList result;
    for (const QAction* action : menu.actions()) result << action->text();
    return result;
}

TEST(TrayAppTest, MenuIsBuiltAfreshOnEveryOpening) {
    TrayApp tray;
    // Two openings in a row must still leave a single item; a handler that only appended would
    // show "Quit tocka" twice.
    emit tray.menu()->aboutToShow();
    emit tray.menu()->aboutToShow();
    ASSERT_EQ(titles(*tray.menu()), QStringList{QStringLiteral("Quit tocka")});

    int quits = 0;
    QObject::connect(&tray, &TrayApp::quitRequested, [&quits] { ++quits; });
    tray.menu()->actions().constLast()->trigger();
    EXPECT_EQ(quits, 1);
}

TEST(TrayAppTest, IconIsDrawnAtEveryPanelSize) {
    const QIcon icon = TrayApp::makeIcon(Qt::white);
    const QList<QSize> sizes = icon.availableSizes();
    for (int size : TrayApp::kIconSizes) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        // The white ink shows on a transparent ground.
        bool inked = false;
        // One nearly opaque pixel is enough, so both loops stop at the first alpha above 200. An
        // icon left blank at this size finds none.
        for (int y = 0; y < image.height() && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) inked = qAlpha(image.pixel(x, y)) > 200;
        }
        EXPECT_TRUE(inked);
    }
}

} // namespace
} // namespace tocka
