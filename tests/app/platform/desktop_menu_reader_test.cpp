// The menu reader over a private session bus, with a stand-in AppMenu registrar naming a D-Bus
// menu served here: a plain menu, a huge and hostile one, replies of the wrong type and an app
// that never answers.

#include <chrono>
#include <future>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

#include "platform/linux/desktop_menu_reader.h"
#include "tests/app/event_loop.h"
#include "tests/app/private_session_bus.h"

// One node of the served layout. It holds its children by value, so a whole menu is a single value
// that can be copied into a reply.
struct FakeDbusMenuItem {
    int id = 0;
    QVariantMap properties;
    QList<FakeDbusMenuItem> children;
};
Q_DECLARE_METATYPE(FakeDbusMenuItem)

QDBusArgument& operator<<(QDBusArgument& arg, const FakeDbusMenuItem& item) {
    arg.beginStructure();
    arg << item.id << item.properties;
    // Each child is wrapped in a variant, so the type on the wire is (ia{sv}av) at every depth. A
    // D-Bus signature cannot be recursive, so children could not be nested as plain structures.
    // Streaming a variant calls this operator again for the child, and a leaf writes an empty
    // array.
    arg.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const FakeDbusMenuItem& child : item.children) arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}
// qDBusRegisterMetaType needs an extraction operator as well. Items are only sent here, so this
// one reads nothing and leaves its target as it was.
const QDBusArgument& operator>>(const QDBusArgument& arg, FakeDbusMenuItem&) { return arg; }

namespace tocka {
namespace {

enum class MenuMode { plain, wrongType, silent };

// Plays both the registrar and the application's menu. The fixture registers the one object under
// both paths, and calls are told apart by member name alone, not by path or interface.
class FakeMenuServer : public QDBusVirtualObject {
public:
    MenuMode mode = MenuMode::plain;
    FakeDbusMenuItem root;
    QString service;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        QDBusConnection c = connection;
        if (message.member() == QLatin1String("GetMenuForWindow")) {
            // The answer names the server's own unique bus name and /MenuBar, which leads the
            // reader's layout request back to this object.
            c.send(message.createReply(QVariantList{service, QVariant::fromValue(QDBusObjectPath(QStringLiteral("/MenuBar")))}));
            return true;
        }
        if (message.member() == QLatin1String("GetLayout")) {
            // Returning true claims the call, so QtDBus sends no error in its place and the caller
            // waits until its own timeout. Returning false would end the wait at once with an
            // error reply.
            if (mode == MenuMode::silent) return true; // never answers
            if (mode == MenuMode::wrongType) c.send(message.createReply(QVariantList{QStringLiteral("not a layout")}));
            else c.send(message.createReply(QVariantList{QVariant::fromValue(uint(1)), QVariant::fromValue(root)}));
            return true;
        }
        // Leaves every other member to QtDBus as not handled here.
        return false;
    }
    QString introspect(const QString&) const override { return {}; }
};

FakeDbusMenuItem fakeItem(int id, const QString& label, const QStringList& keys = {}, QList<FakeDbusMenuItem> children = {}) {
    FakeDbusMenuItem item;
    item.id = id;
    item.properties[QStringLiteral("label")] = label;
    // The shortcut is a list of key combinations, each a list of key names, so Control and s
    // become {{"Control", "s"}}. An item without keys gets no such property at all.
    if (!keys.isEmpty()) item.properties[QStringLiteral("shortcut")] = QVariant::fromValue(QList<QStringList>{keys});
    // Must come before the move below, which takes the list's contents away from the parameter.
    if (!children.isEmpty()) item.properties[QStringLiteral("children-display")] = QStringLiteral("submenu");
    item.children = std::move(children);
    return item;
}

class DesktopMenuReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (PrivateSessionBus::program().isEmpty()) GTEST_SKIP() << "dbus-daemon is missing";
        ASSERT_TRUE(bus_.start()) << bus_.output();
        // Both types travel inside variants, and QtDBus can only marshal custom types registered
        // beforehand.
        qDBusRegisterMetaType<FakeDbusMenuItem>();
        qDBusRegisterMetaType<QList<QStringList>>();
        server_ = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("fake-menu-app"));
        ASSERT_TRUE(server_.isConnected());
        ASSERT_TRUE(server_.registerService(QStringLiteral("com.canonical.AppMenu.Registrar")));
        // The unique name exists only once the connection is up, so it is filled in here and not
        // at construction.
        fake_.service = server_.baseService();
        ASSERT_TRUE(server_.registerVirtualObject(QStringLiteral("/com/canonical/AppMenu/Registrar"), &fake_));
        ASSERT_TRUE(server_.registerVirtualObject(QStringLiteral("/MenuBar"), &fake_));
    }
    void TearDown() override {
        // TearDown also runs after a skip or a failed assertion in SetUp, when server_ may still
        // be the unconnected placeholder. The paths are released here because fake_ is destroyed
        // before the connection handle and the bus.
        if (server_.isConnected()) {
            server_.unregisterObject(QStringLiteral("/MenuBar"));
            server_.unregisterObject(QStringLiteral("/com/canonical/AppMenu/Registrar"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-menu-app"));
    }

    // One read on a worker thread while this thread serves the menu.
    MenuRead readWhileServing(std::function<bool()> stop = {}) {
        DesktopMenuReader reader(QStringLiteral(":999"));
        // The read blocks its thread, while the fake answers from this thread's event loop, so
        // both on one thread would leave the calls unanswered. The lambda borrows reader and stop,
        // which stay alive because the result is collected before returning. The limits are 2
        // seconds and 2,000 items.
        auto result = std::async(std::launch::async, [&] { return reader.read(MenuReadTarget{0x400007, 0}, {2.0, 2000}, stop); });
        // A zero wait only polls the future, so events keep being handled between checks.
        processEventsUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20'000);
        return result.get();
    }

    PrivateSessionBus bus_;
    QDBusConnection server_{QStringLiteral("unset")};
    FakeMenuServer fake_;
};

// Underscore mnemonics vanish from titles and paths, and Control with s is shown as Ctrl+S. "Open
// _Recent" is a submenu and is not listed itself, so its one entry, "Clear Menu", becomes the
// second item of the File group.
TEST_F(DesktopMenuReaderTest, ReadsARegisteredDBusMenu) {
    fake_.root = fakeItem(0, QString(), {}, {fakeItem(1, QStringLiteral("_File"), {}, {
        fakeItem(2, QStringLiteral("_Save"), {QStringLiteral("Control"), QStringLiteral("s")}),
        fakeItem(3, QStringLiteral("Open _Recent"), {}, {fakeItem(4, QStringLiteral("Clear Menu"), {QStringLiteral("Control"), QStringLiteral("Shift"), QStringLiteral("Delete")})}),
    })});
    const MenuRead read = readWhileServing();
    EXPECT_EQ(read.source, QStringLiteral("dbusmenu"));
    EXPECT_FALSE(read.incomplete);
    const auto groups = MenuWalk::groups(read.menuBar);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].menu, "File");
    ASSERT_EQ(groups[0].items.size(), 2u);
    EXPECT_EQ(groups[0].items[0], (MenuShortcut{"File > Save", "Save", "Ctrl+S"}));
    EXPECT_EQ(groups[0].items[1].keys, "Ctrl+Shift+Delete");
}

TEST_F(DesktopMenuReaderTest, AHugeHostileMenuIsCutToTheLimits) {
    // 50,000 items, ten levels deep, a 100,000-character title with "&", markup and control
    // characters, and a 1 MB accelerator.
    FakeDbusMenuItem chain = fakeItem(900000, QStringLiteral("Deepest"), {QStringLiteral("Control"), QStringLiteral("d")});
    // Each pass wraps the chain built so far, so "Level 9" ends up outermost and "Deepest" lies
    // below all ten levels.
    for (int level = 0; level < 10; ++level) chain = fakeItem(900001 + level, QStringLiteral("Level %1").arg(level), {}, {chain});
    QList<FakeDbusMenuItem> many;
    many.push_back(fakeItem(1, QString(100000, QLatin1Char('&')) + QStringLiteral("<b>\x01\n</b>"), {QStringLiteral("Control"), QStringLiteral("t")}));
    many.push_back(fakeItem(2, QStringLiteral("Huge key"), {QStringLiteral("Control"), QString(1 << 20, QLatin1Char('k'))}));
    many.push_back(chain);
    // Ids run from 10 to 50,009, clear of the chain's, which start at 900,000. Keys cycle through
    // F1 to F12: i = 11 gives F12 and i = 12 gives F1 again.
    for (int i = 0; i < 50000; ++i) many.push_back(fakeItem(10 + i, QStringLiteral("Item %1").arg(i), {QStringLiteral("Alt"), QStringLiteral("F%1").arg(i % 12 + 1)}));
    fake_.root = fakeItem(0, QString(), {}, {fakeItem(5, QStringLiteral("Big"), {}, many)});

    const auto started = std::chrono::steady_clock::now();
    const MenuRead read = readWhileServing();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Looser than the 2-second read limit, since building and sending the large reply on this
    // thread counts too.
    EXPECT_LT(seconds, 10.0);
    // Cut either way: by the item budget, or, on a machine too busy to hand the whole layout over
    // within the time, by the deadline with nothing read and a reason.
    EXPECT_TRUE(read.incomplete || !read.failure.isEmpty());
    const auto groups = MenuWalk::groups(read.menuBar);
    // With nothing read there must be a reason, and the checks on the items below do not apply.
    if (groups.empty()) {
        EXPECT_FALSE(read.failure.isEmpty());
        return;
    }
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(read.incomplete) << "2,000 items at most";
    const std::size_t listed = groups[0].items.size();
    // The lower bound keeps a nearly empty result from passing as a menu cut to its limit.
    EXPECT_GT(listed, 100u);
    EXPECT_LE(listed, 2000u);
    // The item with the enormous title is still listed first with its shortcut; only the title is
    // cut.
    EXPECT_EQ(groups[0].items[0].keys, "Ctrl+T");
    // size() counts bytes, and one character takes up to four bytes in UTF-8.
    EXPECT_LE(groups[0].items[0].title.size(), MenuTitle::kMaxCharacters * 4);
    EXPECT_EQ(groups[0].items[0].title.find('\x01'), std::string::npos);
    for (const MenuShortcut& item : groups[0].items) EXPECT_NE(item.title, "Huge key") << "a 1 MB accelerator is no shortcut";
}

TEST_F(DesktopMenuReaderTest, WrongTypesAndSilenceEndWithAReason) {
    fake_.mode = MenuMode::wrongType;
    MenuRead read = readWhileServing();
    EXPECT_TRUE(read.menuBar.empty());
    EXPECT_FALSE(read.failure.isEmpty());

    // The registrar call is still answered in this mode; only the layout request hangs.
    fake_.mode = MenuMode::silent;
    const auto started = std::chrono::steady_clock::now();
    read = readWhileServing();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(seconds, 4.0) << "one call waits 1.5 s at most, the read 2 s";
    EXPECT_TRUE(read.menuBar.empty());
    EXPECT_FALSE(read.failure.isEmpty());

    // A stop ends the read at its next call.
    read = readWhileServing([] { return true; });
    // The server is still silent here, but the stop callback asks to end from its first call on.
    EXPECT_TRUE(read.incomplete);
    EXPECT_TRUE(read.menuBar.empty());
}

} // namespace
} // namespace tocka
