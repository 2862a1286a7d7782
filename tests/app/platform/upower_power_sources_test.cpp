#include "platform/linux/upower_power_sources.h"

#include <filesystem>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/private_session_bus.h"
#include "tests/app/scoped_env.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {

// UPower's daemon object on the test's bus: its OnBattery property.
class StandInUPower : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery READ onBattery)
public:
    bool onBattery() const { return battery; }
    // No test changes this, so a client that asks for the property gets true throughout.
    bool battery = true;
};

namespace {

namespace fs = std::filesystem;
using tocka::testing::TempDir;
using tocka::testing::writeFile;

// A power-supply folder as the kernel lays it out: one folder per supply (links to the device
// folders, on a real machine), each with its uevent file.
TEST(UPowerPowerSourcesTest, ReadsEverySupplyOfTheFolderInNameOrder) {
    TempDir dir;
    TempDir devices;
    fs::create_directories(devices / "BAT0");
    writeFile(devices / "BAT0" / "uevent", "POWER_SUPPLY_NAME=BAT0\nPOWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_CAPACITY=76\n");
    // Reached through a link, so the reader has to follow links as well as accept plain folders
    // like AC.
    fs::create_directory_symlink(devices / "BAT0", dir / "BAT0");
    fs::create_directories(dir / "AC");
    writeFile(dir / "AC" / "uevent", "POWER_SUPPLY_NAME=AC\nPOWER_SUPPLY_TYPE=Mains\nPOWER_SUPPLY_ONLINE=1\n");
    fs::create_directories(dir / "gone");           // a supply removed between listing and reading
    writeFile(dir / "stray", "POWER_SUPPLY_TYPE=Battery\n"); // not a folder

    UPowerPowerSources sources(QString::fromStdString(dir.path().string()));
    std::vector<PowerSupply> supplies = sources.supplies();
    // Four entries, two supplies: "gone" has no uevent file to read and "stray" is a file itself.
    ASSERT_EQ(supplies.size(), 2u);
    // BAT0 was made first, yet AC has to come first: the order is by name.
    EXPECT_EQ(supplies[0].name, "AC");
    EXPECT_TRUE(supplies[0].isExternalOnline());
    EXPECT_EQ(supplies[1].name, "BAT0");
    // The key is given without the POWER_SUPPLY_ prefix that it has in the file.
    EXPECT_EQ(supplies[1].integer("CAPACITY"), 76);
}

TEST(UPowerPowerSourcesTest, AMissingFolderHasNoSupplies) {
    UPowerPowerSources sources(QStringLiteral("/nonexistent/power_supply"));
    EXPECT_TRUE(sources.supplies().empty());
}

constexpr int kDeadlineMs = 30000;

// UPower on a bus of the test's own, standing in for the system bus.
class UPowerChangesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (PrivateSessionBus::program().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(bus.start()) << bus.output();
        // Held by pointer because the address is known only once the bus has started.
        systemBus = std::make_unique<ScopedEnv>("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toLocal8Bit());
        // The stand-in answers from a thread of its own: onBattery() asks with a blocking call.
        serverThread.start();
        // Qt runs incoming calls in the thread the object lives in, so the move comes before the
        // object is registered and can be called.
        standIn.moveToThread(&serverThread);
        QDBusConnection server = QDBusConnection::connectToBus(bus.address(), serverName);
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/UPower"), &standIn,
                                          QDBusConnection::ExportAllProperties));
        // The name is claimed last: whoever sees the service appear finds its object already
        // answering.
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.UPower")));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(serverName);
        serverThread.quit();
        serverThread.wait();
    }

    void emitFrom(const QString& path, const QString& interface, const QString& name, const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
        signal.setArguments(args);
        // Looks up the connection opened in SetUp by its name. It owns org.freedesktop.UPower, so
        // a listener that matches on the sender accepts the signal.
        QDBusConnection(serverName).send(signal);
    }
    void propertiesChanged(const QString& path, const QString& interface, const QVariantMap& changed) {
        // The signal's third argument lists properties that became invalid without a new value;
        // here there are none.
        emitFrom(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                 {interface, changed, QStringList()});
    }

    // A blocking question to the stand-in through the client's own connection: its answer comes
    // after every signal the stand-in sent before, so those are queued for the client by then.
    void roundTrip() {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.UPower"),
                                                          QStringLiteral("/org/freedesktop/UPower"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.freedesktop.UPower"), QStringLiteral("OnBattery")});
        ASSERT_EQ(QDBusConnection::systemBus().call(get, QDBus::Block, kDeadlineMs).type(), QDBusMessage::ReplyMessage);
    }

    PrivateSessionBus bus;
    std::unique_ptr<ScopedEnv> systemBus;
    QThread serverThread;
    StandInUPower standIn;
    const QString serverName = QStringLiteral("upower");
    const QString device = QStringLiteral("/org/freedesktop/UPower/devices/battery_BAT0");
};

TEST_F(UPowerChangesTest, ChangesAreHeardOnlyWhileATokenLives) {
    UPowerPowerSources sources(QStringLiteral("/nonexistent"));
    EXPECT_TRUE(sources.changeNotices().available);
    EXPECT_EQ(sources.onBattery(), true);
    struct Count {
        int n = 0;
        int count() const { return n; }
    } changes;
    QObject::connect(&sources, &PowerSources::changed, [&changes] { ++changes.n; });

    propertiesChanged(device, QStringLiteral("org.freedesktop.UPower.Device"), {{QStringLiteral("Percentage"), 80.0}});
    // The condition never holds, so this just runs the event loop for 300 ms, giving an unwanted
    // notice time to show up.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(changes.count(), 0); // nobody listens

    std::shared_ptr<void> token = sources.listen();
    // Two tokens at once must not double the notices: the counts below go up by one per change.
    std::shared_ptr<void> second = sources.listen();
    // Two changes in a row are told once.
    propertiesChanged(device, QStringLiteral("org.freedesktop.UPower.Device"), {{QStringLiteral("Percentage"), 81.0}});
    propertiesChanged(device, QStringLiteral("org.freedesktop.UPower.Device"), {{QStringLiteral("State"), 1u}});
    // Makes sure both signals are waiting before the event loop runs. Otherwise the second could
    // arrive after the first had been told, and the count would rightly be 2.
    roundTrip();
    ASSERT_TRUE(processEventsUntil([&] { return changes.count() >= 1; }, kDeadlineMs));
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(changes.count(), 1);

    // The daemon's own OnBattery, as it announces it.
    propertiesChanged(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
                      {{QStringLiteral("OnBattery"), false}});
    ASSERT_TRUE(processEventsUntil([&] { return changes.count() >= 2; }, kDeadlineMs));
    EXPECT_EQ(sources.onBattery(), false);

    // Devices coming and going are announced by signals of UPower's own interface, not by
    // PropertiesChanged, so they need listening to separately.
    emitFrom(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
             QStringLiteral("DeviceAdded"), {QVariant::fromValue(QDBusObjectPath(device))});
    ASSERT_TRUE(processEventsUntil([&] { return changes.count() >= 3; }, kDeadlineMs));

    token.reset(); // one listener left
    emitFrom(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("org.freedesktop.UPower"),
             QStringLiteral("DeviceRemoved"), {QVariant::fromValue(QDBusObjectPath(device))});
    ASSERT_TRUE(processEventsUntil([&] { return changes.count() >= 4; }, kDeadlineMs));

    second.reset();
    propertiesChanged(device, QStringLiteral("org.freedesktop.UPower.Device"), {{QStringLiteral("Percentage"), 82.0}});
    processEventsUntil([] { return false; }, 300);
    // The count is a running total: one for the pair of changes, one each for OnBattery,
    // DeviceAdded and DeviceRemoved, and none after the last token went.
    EXPECT_EQ(changes.count(), 4);
}

TEST(UPowerPowerSourcesNoServiceTest, WithoutUPowerChangesAreNotHeardAndTheSuppliesTell) {
    if (PrivateSessionBus::program().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start()) << bus.output();
    // The bus itself works but nobody owns UPower's name on it, which is a different case from
    // having no bus.
    ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", bus.address().toLocal8Bit());
    TempDir dir;
    fs::create_directories(dir / "BAT0");
    writeFile(dir / "BAT0" / "uevent", "POWER_SUPPLY_TYPE=Battery\nPOWER_SUPPLY_STATUS=Discharging\n");
    UPowerPowerSources sources(QString::fromStdString(dir.path().string()));
    Availability notices = sources.changeNotices();
    EXPECT_FALSE(notices.available);
    // The sentence is compared in full, so a change to its wording has to be made here too.
    EXPECT_EQ(notices.reason, QStringLiteral("UPower isn't running on this computer, so tocka doesn't hear changes in charge."));
    // With no daemon to ask, the answer comes from the folder: its one battery is discharging and
    // there is no mains supply.
    EXPECT_EQ(sources.onBattery(), true);
}

} // namespace
} // namespace tocka

#include "upower_power_sources_test.moc"
