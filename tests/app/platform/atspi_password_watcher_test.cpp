// The password-field watcher against a real accessibility bus: a private session bus that starts
// at-spi-bus-launcher (the accessibility bus and its registry) on demand, a private Xvfb, and
// tocka_test_password_form, a Qt window with a plain and a password line edit, as the other
// application. Skips when dbus-daemon, Xvfb or at-spi2-core is missing.

#include "platform/linux/atspi_password_watcher.h"

#include <atomic>
#include <csignal>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/private_session_bus.h"
#include "tests/app/private_x_server.h"
#include "tests/app/scoped_env.h"

namespace tocka {
namespace {

constexpr int kWaitMs = 30'000;
// What stop() may take at most; one that waits for a bus takes far longer.
constexpr int kPromptMs = 5'000;

// The watcher's thread ("tocka-atspi") exists and sleeps (waits for something).
bool watcherThreadWaits() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "tocka-atspi") continue;
        QFile stat(tasks.filePath(task + "/stat"));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray line = stat.readAll();
        const qsizetype afterName = line.lastIndexOf(')'); // "tid (name) state ..."
        return afterName >= 0 && line.mid(afterName + 2, 1) == "S";
    }
    return false;
}

// One run of tocka_test_password_form, talked to over its standard input and output.
class FormApp {
public:
    FormApp(const QProcessEnvironment& env, const QStringList& arguments) {
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tocka_test_password_form"), arguments);
    }
    ~FormApp() { kill(); }

    // Waits for the line `expected`, skipping others.
    bool waitFor(const QByteArray& expected) {
        bool seen = false;
        return processEventsUntil(
            [&] {
                while (!seen && process_.canReadLine()) seen = process_.readLine().trimmed() == expected;
                return seen;
            },
            kWaitMs);
    }
    // Sends `command` and waits for the program to say `done`.
    bool ask(const QByteArray& command, const QByteArray& done) {
        process_.write(command + '\n');
        return waitFor(done);
    }
    // Gives the plain or the password line edit the focus and waits until it has it.
    bool focus(const QByteArray& which) { return ask(which, "focus " + which); }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();
        process_.waitForFinished(kWaitMs);
    }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
};

class AtspiPasswordWatcherTest : public testing::Test {
protected:
    void SetUp() override {
        if (PrivateSessionBus::program().isEmpty()) GTEST_SKIP() << "dbus-daemon is missing";
        if (PrivateXServer::program().isEmpty()) GTEST_SKIP() << "Xvfb is missing";
        ASSERT_TRUE(QFileInfo::exists(QCoreApplication::applicationDirPath() + "/tocka_test_password_form"))
            << "the form program is not built beside the tests";
        ASSERT_TRUE(x_.start()) << x_.output();
    }
    void TearDown() override {
        watcher_.stop();
        forms_.clear();
        bus_.stop();
    }

    // Starts the session bus and the accessibility bus; false (the test failed or skipped)
    // when either does not come up.
    bool startBuses() {
        EXPECT_TRUE(bus_.start()) << bus_.output();
        if (testing::Test::HasFailure()) return false;
        const QDBusMessage reply = askAccessibilityAddress();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            [&] { GTEST_SKIP() << "no accessibility bus (at-spi2-core): " << reply.errorMessage().toStdString(); }();
            return false;
        }
        return true;
    }
    // Asks the session bus for the accessibility bus (starting it when it is not running).
    QDBusMessage askAccessibilityAddress() {
        const QDBusMessage reply = bus_.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
        if (reply.type() == QDBusMessage::ReplyMessage) a11yAddress_ = reply.arguments().value(0).toString();
        return reply;
    }

    // A call on the session bus's own interface, about the name `name`.
    QDBusMessage busCall(const QString& method, const QString& name) {
        return bus_.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, {name});
    }
    // The unique name of the running at-spi-bus-launcher; empty when none runs.
    QString launcherName() { return busCall("GetNameOwner", "org.a11y.Bus").arguments().value(0).toString(); }

    // A call on the accessibility bus, over a connection made for it.
    QDBusMessage a11yCall(const QString& service, const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments = {}) {
        const QString name = QStringLiteral("tocka-test-a11y");
        QDBusConnection::disconnectFromBus(name); // the bus may have started over since
        QDBusConnection connection = QDBusConnection::connectToBus(a11yAddress_, name);
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return connection.call(message, QDBus::Block, kWaitMs);
    }

    // The events listeners registered with the accessibility registry, as it names them
    // ("Object:StateChanged:Focused").
    QStringList registeredEvents() {
        const QDBusMessage reply = a11yCall("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                            "org.a11y.atspi.Registry", "GetRegisteredEvents");
        QStringList events;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return events;
        const QDBusArgument array = reply.arguments().first().value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString bus, event;
            array.beginStructure();
            array >> bus >> event;
            array.endStructure();
            events << event;
        }
        array.endArray();
        return events;
    }
    // The watcher has asked the applications for focus changes: those started from now on send them.
    bool waitForWatcherRegistered() {
        return processEventsUntil([&] { return registeredEvents().contains("Object:StateChanged:Focused"); }, kWaitMs);
    }

    // Starts the form program and shows its window, the active one; nullptr (with a failure)
    // when it does not come that far.
    FormApp* startForm(const QStringList& arguments = {}) {
        QProcessEnvironment env = bus_.environment();
        env.insert("DISPLAY", x_.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        // Qt finds the accessibility bus through the session bus, as the watcher does.
        env.remove("AT_SPI_BUS_ADDRESS");
        auto& form = forms_.emplace_back(std::make_unique<FormApp>(env, arguments));
        if (!form->waitFor("ready") || !form->ask("show", "active")) {
            ADD_FAILURE() << "the form program did not come up: " << form->errors();
            return nullptr;
        }
        return form.get();
    }

    bool waitForFocused(bool expected) {
        return processEventsUntil([&] { return watcher_.passwordFocused() == expected; }, kWaitMs);
    }

    PrivateSessionBus bus_;
    PrivateXServer x_;
    ScopedEnv noDirectAddress_{"AT_SPI_BUS_ADDRESS", ""}; // the watcher asks the session bus
    QString a11yAddress_;
    std::deque<std::unique_ptr<FormApp>> forms_;
    AtspiPasswordWatcher watcher_;
};

TEST_F(AtspiPasswordWatcherTest, FollowsTheFocusOfAPasswordFieldUntilItsApplicationEnds) {
    if (!startBuses()) return;
    watcher_.start();
    ASSERT_TRUE(waitForWatcherRegistered()) << registeredEvents().join(' ').toStdString();
    FormApp* form = startForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(watcher_.passwordFocused()) << "the window opens with the plain line edit focused";

    ASSERT_TRUE(form->focus("secret"));
    EXPECT_TRUE(waitForFocused(true)) << "password line edit focused";
    ASSERT_TRUE(form->focus("plain"));
    EXPECT_TRUE(waitForFocused(false)) << "plain line edit focused";
    ASSERT_TRUE(form->focus("secret"));
    EXPECT_TRUE(waitForFocused(true)) << "password line edit focused again";

    form->kill();
    EXPECT_TRUE(waitForFocused(false)) << "the application with the password field ended";

    // Watching never switches the desktop's accessibility on.
    const QDBusMessage enabled = bus_.call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get",
                                           {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    ASSERT_EQ(enabled.type(), QDBusMessage::ReplyMessage) << enabled.errorMessage().toStdString();
    EXPECT_FALSE(enabled.arguments().value(0).value<QDBusVariant>().variant().toBool());
}

TEST_F(AtspiPasswordWatcherTest, AnotherApplicationsWindowBecomingActiveClearsIt) {
    if (!startBuses()) return;
    watcher_.start();
    ASSERT_TRUE(waitForWatcherRegistered());
    FormApp* form = startForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->focus("secret"));
    ASSERT_TRUE(waitForFocused(true));

    // A window without line edits takes the keyboard.
    ASSERT_TRUE(startForm({"--empty"}));
    EXPECT_TRUE(waitForFocused(false));
}

TEST_F(AtspiPasswordWatcherTest, WaitsForAMissingBus) {
    // No session bus yet; starting and stopping twice each do what once does, and the
    // watcher starts again after a stop.
    watcher_.start();
    watcher_.start();
    watcher_.stop();
    watcher_.stop();
    watcher_.start();
    EXPECT_FALSE(watcher_.passwordFocused());

    // The bus comes: the watcher finds it on one of its next tries.
    if (!startBuses()) return;
    ASSERT_TRUE(waitForWatcherRegistered());
    FormApp* form = startForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->focus("secret"));
    EXPECT_TRUE(waitForFocused(true));
}

TEST_F(AtspiPasswordWatcherTest, AStuckSessionBusDoesNotHoldUpStop) {
    ASSERT_TRUE(bus_.start()) << bus_.output();
    bus_.pause();
    watcher_.start();
    // The watcher's thread has reached the frozen bus and waits for its answer.
    ASSERT_TRUE(processEventsUntil([] { return watcherThreadWaits(); }, kWaitMs));

    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        watcher_.stop();
        stopped = true;
    });
    const bool prompt = processEventsUntil([&] { return stopped.load(); }, kPromptMs);
    bus_.resume(); // lets a stop() that waits for the bus end, for the test to end
    stopper.join();
    EXPECT_TRUE(prompt) << "stop() waited for the frozen bus";
}

TEST_F(AtspiPasswordWatcherTest, ALostAccessibilityBusClearsItAndIsFoundAgain) {
    if (!startBuses()) return;
    watcher_.start();
    ASSERT_TRUE(waitForWatcherRegistered());
    FormApp* form = startForm();
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->focus("secret"));
    ASSERT_TRUE(waitForFocused(true));

    // The launcher ends, and its accessibility bus with it; the session bus stays.
    const QString launcher = launcherName();
    const QDBusMessage pid = busCall("GetConnectionUnixProcessID", launcher);
    ASSERT_EQ(pid.type(), QDBusMessage::ReplyMessage) << pid.errorMessage().toStdString();
    ASSERT_GT(pid.arguments().value(0).toUInt(), 0u);
    ::kill(static_cast<pid_t>(pid.arguments().value(0).toUInt()), SIGTERM);
    EXPECT_TRUE(waitForFocused(false)) << "the bus went away";

    // The watcher's next try starts the accessibility bus again; applications started on it are seen.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const QString now = launcherName();
            return !now.isEmpty() && now != launcher;
        },
        kWaitMs));
    ASSERT_EQ(askAccessibilityAddress().type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(waitForWatcherRegistered());
    FormApp* again = startForm();
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->focus("secret"));
    EXPECT_TRUE(waitForFocused(true));
}

} // namespace
} // namespace tocka
