// Entry point of the app tests: one QApplication for the whole run, then every test. The tests
// run with QT_QPA_PLATFORM=offscreen; when nothing chose a platform (test discovery, a run by
// hand) the offscreen one is taken too, so no display is needed.

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
