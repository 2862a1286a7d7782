#pragma once
// An X server of the test's own, for programs the test starts as other applications: Xvfb on a
// free display number it picks itself, without TCP and without resetting when its last client
// leaves. Tests skip when Xvfb is missing.

#include <string>

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "tests/app/event_loop.h"

namespace tocka {

class PrivateXServer {
public:
    static constexpr int kWaitMs = 30'000;

    PrivateXServer() = default;
    ~PrivateXServer() { stop(); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("Xvfb")); }

    // Starts the server and waits until it takes clients; false when it does not come up.
    bool start() {
        // -displayfd: the server picks a free display and writes its number once it listens.
        server_.start(program(), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server_.waitForStarted()) return false;
        processEventsUntil([&] { return server_.canReadLine() || server_.state() == QProcess::NotRunning; }, kWaitMs);
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        bool ok = false;
        number.toUInt(&ok);
        if (!ok) return false;
        display_ = QLatin1Char(':') + number;
        return true;
    }

    void stop() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(kWaitMs)) server_.kill();
        server_.waitForFinished(kWaitMs);
    }

    // ":N", for DISPLAY.
    QString display() const { return display_; }
    // What the server printed, for a failure message.
    std::string output() { return server_.readAllStandardError().toStdString(); }

private:
    QProcess server_;
    QString display_;
};

} // namespace tocka
