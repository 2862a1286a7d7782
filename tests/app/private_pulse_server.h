#pragma once
// A PulseAudio server of the test's own: its socket in a temporary folder, its modules given
// by the test (a null sink, a null source), PULSE_SERVER pointing at it for the test's life.
// It can be stopped and started again (a lost server), or frozen for a while (a stalled one). Tests skip when pulseaudio is missing.

#include <csignal>
#include <functional>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/app/event_loop.h"
#include "tests/app/scoped_env.h"

namespace tocka {

class PrivatePulseServer {
public:
    static constexpr int kWaitMs = 30'000;

    // `modules`: "-L" arguments after the native protocol, e.g. "module-null-sink sink_name=out".
    explicit PrivatePulseServer(QStringList modules) : modules_(std::move(modules)) {}
    ~PrivatePulseServer() { stop(); }

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("pulseaudio")); }

    // Starts the server and waits for its socket; false with `error()` when it does not come up.
    bool start() {
        if (!dir_.isValid()) return false;
        socket_ = dir_.filePath(QStringLiteral("native"));
        QFile::remove(socket_); // left behind by a server that was stopped
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("-L"),
                         QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_)};
        for (const QString& module : modules_) args << QStringLiteral("-L") << module;
        server_.start(program(), args);
        if (!server_.waitForStarted()) return false;
        if (!processEventsUntil([&] { return QFileInfo::exists(socket_); }, kWaitMs)) return false;
        if (!env_) env_ = std::make_unique<ScopedEnv>("PULSE_SERVER", ("unix:" + socket_).toLocal8Bit());
        return true;
    }

    void stop() {
        if (server_.state() == QProcess::NotRunning) return;
        resume();
        server_.terminate();
        if (!server_.waitForFinished(kWaitMs)) server_.kill();
        server_.waitForFinished(kWaitMs);
    }

    // Freezes the server (SIGSTOP) and lets it go on (SIGCONT): a server that stalls.
    void pause() { ::kill(static_cast<pid_t>(server_.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(server_.processId()), SIGCONT); }

    // What the server printed, for a failure message.
    std::string output() { return server_.readAll().toStdString(); }
    // A folder of the server's, for the test's own files.
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QStringList modules_;
    QTemporaryDir dir_;
    QString socket_;
    QProcess server_;
    std::unique_ptr<ScopedEnv> env_;
};

} // namespace tocka
