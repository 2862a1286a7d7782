#pragma once
// A D-Bus session bus of the test's own: a dbus-daemon on a socket in a temporary folder, with
// DBUS_SESSION_BUS_ADDRESS naming it for the life of the object, from construction on (so code
// under test can be made to look for a bus that is not there yet). Services the bus starts on
// demand (the accessibility bus launcher, for one) run with that folder as XDG_RUNTIME_DIR and
// HOME and without a display, so nothing of theirs reaches the desktop the tests run in; they
// end when the bus ends. The bus can be stopped and started again (a lost bus), or frozen for a
// while (a stuck one). Tests skip when dbus-daemon is missing.

#include <csignal>
#include <memory>
#include <string>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/app/event_loop.h"
#include "tests/app/scoped_env.h"

namespace tocka {

class PrivateSessionBus {
public:
    static constexpr int kWaitMs = 30'000;

    PrivateSessionBus()
        : address_(QStringLiteral("unix:path=%1").arg(dir_.filePath(QStringLiteral("bus")))),
          env_("DBUS_SESSION_BUS_ADDRESS", address_.toLocal8Bit()) {}
    ~PrivateSessionBus() { stop(); }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")); }

    // Starts the daemon and waits until it answers; false when it does not come up.
    bool start() {
        if (!dir_.isValid()) return false;
        QFile::remove(dir_.filePath(QStringLiteral("bus"))); // left behind by a bus that was stopped
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        env.insert(QStringLiteral("HOME"), dir_.path());
        daemon_.setProcessEnvironment(env);
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        daemon_.start(program(), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                  QStringLiteral("--address=%1").arg(address_)});
        if (!daemon_.waitForStarted()) return false;
        return processEventsUntil(
            [&] {
                if (daemon_.state() == QProcess::NotRunning) return true;
                if (!QFile::exists(dir_.filePath(QStringLiteral("bus")))) return false;
                if (connection().isConnected()) return true;
                dropConnection(); // refused while the daemon was getting ready: ask again
                return false;
            },
            kWaitMs) &&
            connection().isConnected();
    }

    // Ends the daemon (and with it what it started).
    void stop() {
        dropConnection();
        if (daemon_.state() == QProcess::NotRunning) return;
        resume();
        daemon_.terminate();
        if (!daemon_.waitForFinished(kWaitMs)) daemon_.kill();
        daemon_.waitForFinished(kWaitMs);
    }

    // Freezes the daemon (SIGSTOP) and lets it go on (SIGCONT): a bus that stops answering.
    void pause() { ::kill(static_cast<pid_t>(daemon_.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(daemon_.processId()), SIGCONT); }

    QString address() const { return address_; }
    // The environment of a program of this session.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        return env;
    }

    // A method call on the bus, answered within `timeoutMs`; an error reply when it is not.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}, int timeoutMs = kWaitMs) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return connection().call(message, QDBus::Block, timeoutMs);
    }

    // What the daemon printed, for a failure message.
    std::string output() { return daemon_.readAll().toStdString(); }

private:
    QDBusConnection connection() {
        if (!connected_) {
            QDBusConnection::connectToBus(address_, connectionName_);
            connected_ = true;
        }
        return QDBusConnection(connectionName_);
    }
    void dropConnection() {
        if (!connected_) return;
        QDBusConnection::disconnectFromBus(connectionName_);
        connected_ = false;
    }

    QTemporaryDir dir_;
    QString address_;
    ScopedEnv env_;
    QString connectionName_ = QStringLiteral("tocka-test-session-%1").arg(reinterpret_cast<quintptr>(this));
    bool connected_ = false;
    QProcess daemon_;
};

} // namespace tocka
