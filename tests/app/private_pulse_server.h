#pragma once
// A PulseAudio server of the test's own: its socket in a temporary folder, its modules given
// by the test (a null sink, a null source), PULSE_SERVER pointing at it for the test's life.
// It can be stopped and started again (a lost server), or frozen for a while (a stalled one). Tests skip when pulseaudio is missing.
//
// It holds on a machine busy with other test runs:
// - start() returns once the server takes connections with every module loaded: the socket's
//   module comes last, and a connection is tried, since the socket file exists (bound) a moment
//   before the server listens, and a client in between is refused.
// - No limit of its own ends it: given realtime scheduling (as root), its audio threads run
//   under the server's default limit of 200 ms of realtime CPU time without sleeping, at which
//   the kernel kills the whole server (SIGKILL), and a machine stalled under load can hold a
//   thread up that long. "rlimit-rttime = -1" leaves the limit the test runs under (none unless
//   set).
// - It reaches no D-Bus session: with a DISPLAY it would start or find one shared by every test's
//   server on that display, and a server that finds the bus name of another already taken ends
//   at once.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <QFile>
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

    // Starts the server and waits until it takes connections; false when it does not come up
    // (output() says why).
    bool start() {
        if (!dir_.isValid()) return false;
        socket_ = dir_.filePath(QStringLiteral("native"));
        QFile::remove(socket_); // left behind by a server that was stopped
        if (!writeDaemonConf()) return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        env.insert(QStringLiteral("PULSE_CONFIG"), daemonConf());
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        server_.setProcessEnvironment(env);
        server_.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=false")};
        for (const QString& module : modules_) args << QStringLiteral("-L") << module;
        args << QStringLiteral("-L")
             << QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket_);
        server_.start(program(), args);
        if (!server_.waitForStarted()) return false;
        if (!processEventsUntil([&] { return server_.state() != QProcess::Running || accepts(socket_); }, kWaitMs))
            return false;
        if (server_.state() != QProcess::Running) return false;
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
    // The server's settings, named by PULSE_CONFIG.
    QString daemonConf() const { return dir_.filePath(QStringLiteral("daemon.conf")); }
    bool writeDaemonConf() {
        QFile conf(daemonConf());
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        return conf.write("exit-idle-time = -1\n"
                          "rlimit-rttime = -1\n") > 0;
    }

    // Whether a client can connect to the socket now.
    static bool accepts(const QString& path) {
        const QByteArray name = path.toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    QStringList modules_;
    QTemporaryDir dir_;
    QString socket_;
    QProcess server_;
    std::unique_ptr<ScopedEnv> env_;
};

} // namespace tocka
