#include "platform/linux/freedesktop_notifications.h"

#include <QDBusConnection>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "tests/app/event_loop.h"
#include "tests/app/private_session_bus.h"

namespace tocka {

// A notification server on the test's bus: hands out ids as a real one does and keeps what it
// was asked to show.
class StandInNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        quint32 replacesId;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    std::vector<Shown> shown;
    quint32 lastId = 0;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // Qt derives the D-Bus signature from these parameter types, so the unused ones have to stay
    // for a call to find this slot.
    quint32 Notify(const QString&, quint32 replacesId, const QString&, const QString& summary, const QString& body,
                   const QStringList&, const QVariantMap& hints, int) {
        shown.push_back({replacesId, summary, body, hints});
        // A replacement keeps its id and a new notification takes the next one, starting at 1, as
        // 0 means "replaces nothing".
        return replacesId != 0 ? replacesId : ++lastId;
    }
};

namespace {

constexpr int kDeadlineMs = 30000;

class FreedesktopNotificationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (PrivateSessionBus::program().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        ASSERT_TRUE(bus.start()) << bus.output();
    }
    void serve() {
        QDBusConnection server = QDBusConnection::connectToBus(bus.address(), serverName);
        // The object is registered before the name is claimed, so whoever sees the name can
        // already call it.
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &standIn,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    // Qt keeps a named connection open until it is disconnected by name, even after the local copy
    // in serve() is gone. This also runs after a skip and after a test that never served.
    void TearDown() override { QDBusConnection::disconnectFromBus(serverName); }

    PrivateSessionBus bus;
    StandInNotificationServer standIn;
    const QString serverName = QStringLiteral("notification-server");
};

TEST_F(FreedesktopNotificationsTest, WithoutAServerItSaysSo) {
    FreedesktopNotifications notifications;
    Availability a = notifications.available();
    EXPECT_FALSE(a.available);
    EXPECT_EQ(a.reason, QStringLiteral("No notification server runs in this desktop session."));
}

TEST_F(FreedesktopNotificationsTest, OneShownPerIdentifierAsPlainText) {
    serve();
    FreedesktopNotifications notifications;
    EXPECT_TRUE(notifications.available().available);
    // Three at once: the second and third wait for the first's id, and only the last is shown
    // in its place.
    notifications.post({QStringLiteral("tocka.battery-reminder"), QStringLiteral("Battery at 80%"),
                        QStringLiteral("<b>unplug</b> & go"), true});
    notifications.post({QStringLiteral("tocka.battery-reminder"), QStringLiteral("skipped"), QString(), true});
    notifications.post({QStringLiteral("tocka.battery-reminder"), QStringLiteral("Battery at 20%"), QString(), false});
    // Another identifier does not wait for the first one's id, so this may arrive before or after
    // the replacement. The checks below sort the two out by summary.
    notifications.post({QStringLiteral("other"), QStringLiteral("Other"), QString(), true});
    ASSERT_TRUE(processEventsUntil([&] { return standIn.shown.size() >= 3; }, kDeadlineMs));
    // The wait above ends at the third request; this one runs its full 300 ms so that a late
    // "skipped" would still be counted.
    processEventsUntil([] { return false; }, 300); // nothing more arrives
    ASSERT_EQ(standIn.shown.size(), 3u);
    EXPECT_EQ(standIn.shown[0].replacesId, 0u);
    EXPECT_EQ(standIn.shown[0].summary, QStringLiteral("Battery at 80%"));
    // The body is escaped because this server announces "body-markup" and would otherwise read the
    // tags as formatting.
    EXPECT_EQ(standIn.shown[0].body, QStringLiteral("&lt;b&gt;unplug&lt;/b&gt; &amp; go"));
    EXPECT_FALSE(standIn.shown[0].hints.contains(QStringLiteral("suppress-sound")));
    const auto& other = standIn.shown[1].summary == QStringLiteral("Other") ? standIn.shown[1] : standIn.shown[2];
    const auto& second = standIn.shown[1].summary == QStringLiteral("Other") ? standIn.shown[2] : standIn.shown[1];
    EXPECT_EQ(other.replacesId, 0u);
    EXPECT_EQ(second.summary, QStringLiteral("Battery at 20%"));
    // The first notification was given id 1, and "Battery at 20%" takes its place.
    EXPECT_EQ(second.replacesId, 1u);
    EXPECT_TRUE(second.hints.value(QStringLiteral("suppress-sound")).toBool());
}

TEST_F(FreedesktopNotificationsTest, AServerWithoutMarkupGetsTheBodyAsItIs) {
    standIn.capabilities = {QStringLiteral("body")};
    serve();
    FreedesktopNotifications notifications;
    notifications.post({QStringLiteral("x"), QStringLiteral("T"), QStringLiteral("a < b & c"), true});
    ASSERT_TRUE(processEventsUntil([&] { return !standIn.shown.empty(); }, kDeadlineMs));
    EXPECT_EQ(standIn.shown[0].body, QStringLiteral("a < b & c"));
}

} // namespace
} // namespace tocka

#include "freedesktop_notifications_test.moc"
