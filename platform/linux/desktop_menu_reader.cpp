#include "platform/linux/desktop_menu_reader.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QStringList>
#include <QUuid>

#include <atspi/atspi-constants.h>

#include "core/shortcuts/menu_accelerator.h"
#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

using MenuSteady = std::chrono::steady_clock;

// Levels of nesting read below a menu bar: the sheet shows four, the rest is never visited.
constexpr int kMenuRawDepth = 6;
// One call never waits longer than this, even with more time left.
constexpr int kMenuCallTimeoutMs = 1500;

struct MenuBudget {
    MenuSteady::time_point deadline;
    int itemsLeft = 0;
    const std::function<bool()>* stop = nullptr;
    bool cut = false;

    bool exhausted() {
        if (cut) return true;
        if ((stop && *stop && (*stop)()) || MenuSteady::now() >= deadline || itemsLeft <= 0) cut = true;
        return cut;
    }
    int timeoutMs() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MenuSteady::now()).count();
        return int(std::clamp<long long>(left, 1, kMenuCallTimeoutMs));
    }
};

std::optional<QDBusMessage> menuCall(QDBusConnection& bus, MenuBudget& budget, const QString& service,
                                     const QString& path, const QString& interface, const QString& method,
                                     const QList<QVariant>& arguments = {}) {
    if (budget.exhausted()) return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setAutoStartService(false);
    message.setArguments(arguments);
    QDBusMessage reply = bus.call(message, QDBus::Block, budget.timeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply;
}

std::string menuLabel(const QString& raw, char mnemonic) { return MenuTitle::clean(raw.toStdString(), mnemonic); }

void applyMenuKey(MenuNode& node, const std::optional<MenuKey>& key) {
    if (!key) return;
    node.character = key->character;
    node.modifiers = key->modifiers;
}

bool menuReadHasShortcuts(const std::vector<MenuNode>& menuBar) { return !MenuWalk::groups(menuBar).empty(); }

// ------------------------------------------------------------------------------------ dbusmenu

bool readDbusMenuItem(const QDBusArgument& arg, MenuNode& node, int depth, MenuBudget& budget) {
    if (arg.currentSignature() != QLatin1String("(ia{sv}av)")) return false;
    arg.beginStructure();
    int id = 0;
    arg >> id;
    QVariantMap properties;
    arg >> properties;
    --budget.itemsLeft;
    if (properties.value(QStringLiteral("type")).toString() != QLatin1String("separator"))
        node.title = menuLabel(properties.value(QStringLiteral("label")).toString(), '_');
    const QVariant shortcut = properties.value(QStringLiteral("shortcut"));
    QList<QStringList> sequences;
    if (shortcut.metaType() == QMetaType::fromType<QList<QStringList>>()) {
        sequences = shortcut.value<QList<QStringList>>();
    } else if (shortcut.canConvert<QDBusArgument>()) {
        const QDBusArgument keys = shortcut.value<QDBusArgument>();
        if (keys.currentSignature() == QLatin1String("aas")) keys >> sequences;
    }
    if (!sequences.isEmpty()) {
        std::vector<std::string> parts;
        for (const QString& part : sequences.first()) parts.push_back(part.toStdString());
        applyMenuKey(node, MenuAccelerator::fromParts(parts));
    }
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        if (depth >= kMenuRawDepth || budget.exhausted()) continue;
        const QVariant value = child.variant();
        if (!value.canConvert<QDBusArgument>()) continue;
        MenuNode item;
        if (readDbusMenuItem(value.value<QDBusArgument>(), item, depth + 1, budget))
            node.children.push_back(std::move(item));
    }
    arg.endArray();
    arg.endStructure();
    return true;
}

std::optional<std::pair<QString, QString>> dbusMenuLocation(X11Connection* x, quint32 window, QDBusConnection& bus,
                                                            MenuBudget& budget) {
    if (x && window) {
        const std::optional<QString> service = x->string(window, "_KDE_NET_WM_APPMENU_SERVICE_NAME");
        const std::optional<QString> path = x->string(window, "_KDE_NET_WM_APPMENU_OBJECT_PATH");
        if (service && path && !service->isEmpty() && !path->isEmpty()) return std::pair{*service, *path};
    }
    if (!window) return std::nullopt;
    const QString registrar = QStringLiteral("com.canonical.AppMenu.Registrar");
    const std::optional<QDBusMessage> owned =
        menuCall(bus, budget, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"), {registrar});
    if (!owned || owned->signature() != QLatin1String("b") || !owned->arguments().at(0).toBool()) return std::nullopt;
    const std::optional<QDBusMessage> reply =
        menuCall(bus, budget, registrar, QStringLiteral("/com/canonical/AppMenu/Registrar"), registrar,
                 QStringLiteral("GetMenuForWindow"), {QVariant::fromValue(uint(window))});
    if (!reply || reply->signature() != QLatin1String("so")) return std::nullopt;
    const QString service = reply->arguments().at(0).toString();
    const QString path = reply->arguments().at(1).value<QDBusObjectPath>().path();
    if (service.isEmpty() || path.isEmpty() || path == QLatin1String("/")) return std::nullopt;
    return std::pair{service, path};
}

std::optional<std::vector<MenuNode>> readDbusMenu(X11Connection* x, quint32 window, QDBusConnection& bus,
                                                  MenuBudget& budget) {
    const auto location = dbusMenuLocation(x, window, bus, budget);
    if (!location) return std::nullopt;
    const std::optional<QDBusMessage> reply =
        menuCall(bus, budget, location->first, location->second, QStringLiteral("com.canonical.dbusmenu"),
                 QStringLiteral("GetLayout"), {QVariant::fromValue(0), QVariant::fromValue(-1), QVariant::fromValue(QStringList())});
    if (!reply || reply->signature() != QLatin1String("u(ia{sv}av)")) return std::nullopt;
    const QVariant layout = reply->arguments().at(1);
    if (!layout.canConvert<QDBusArgument>()) return std::nullopt;
    MenuNode root;
    if (!readDbusMenuItem(layout.value<QDBusArgument>(), root, 0, budget)) return std::nullopt;
    return std::move(root.children);
}

// ------------------------------------------------------------------------------ org.gtk.Menus

using GtkMenuId = std::pair<uint, uint>; // (group, menu)
using GtkMenuItems = std::vector<QVariantMap>;

std::optional<GtkMenuId> gtkMenuLink(const QVariant& value) {
    if (!value.canConvert<QDBusArgument>()) return std::nullopt;
    const QDBusArgument arg = value.value<QDBusArgument>();
    if (arg.currentSignature() != QLatin1String("(uu)")) return std::nullopt;
    uint group = 0;
    uint menu = 0;
    arg.beginStructure();
    arg >> group >> menu;
    arg.endStructure();
    return GtkMenuId{group, menu};
}

struct GtkMenusRead {
    QDBusConnection* bus;
    QString service;
    QString path;
    MenuBudget* budget;
    std::map<GtkMenuId, GtkMenuItems> menus;
    std::set<uint> fetched;

    bool fetch(uint group) {
        if (!fetched.insert(group).second) return true;
        const std::optional<QDBusMessage> reply =
            menuCall(*bus, *budget, service, path, QStringLiteral("org.gtk.Menus"), QStringLiteral("Start"),
                     {QVariant::fromValue(QList<uint>{group})});
        if (!reply || reply->signature() != QLatin1String("a(uuaa{sv})")) return false;
        const QDBusArgument arg = reply->arguments().at(0).value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            uint g = 0;
            uint m = 0;
            arg.beginStructure();
            arg >> g >> m;
            GtkMenuItems items;
            arg.beginArray();
            while (!arg.atEnd()) {
                QVariantMap item;
                arg >> item;
                items.push_back(std::move(item));
            }
            arg.endArray();
            arg.endStructure();
            menus[{g, m}] = std::move(items);
        }
        arg.endArray();
        return true;
    }

    void end() {
        QList<uint> groups(fetched.begin(), fetched.end());
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.gtk.Menus"), QStringLiteral("End"));
        message.setAutoStartService(false);
        message.setArguments({QVariant::fromValue(groups)});
        bus->send(message);
    }

    std::vector<MenuNode> items(GtkMenuId id, int depth) {
        std::vector<MenuNode> nodes;
        if (depth > kMenuRawDepth || budget->exhausted()) return nodes;
        if (!fetch(id.first)) return nodes;
        const auto it = menus.find(id);
        if (it == menus.end()) return nodes;
        const GtkMenuItems current = it->second;
        for (const QVariantMap& item : current) {
            if (budget->exhausted()) break;
            --budget->itemsLeft;
            if (const auto section = gtkMenuLink(item.value(QStringLiteral(":section")))) {
                if (*section == id) continue;
                std::vector<MenuNode> inlined = items(*section, depth + 1);
                std::move(inlined.begin(), inlined.end(), std::back_inserter(nodes));
                continue;
            }
            MenuNode node;
            node.title = menuLabel(item.value(QStringLiteral("label")).toString(), '_');
            if (item.value(QStringLiteral("accel")).typeId() == QMetaType::QString)
                applyMenuKey(node, MenuAccelerator::fromGtk(item.value(QStringLiteral("accel")).toString().toStdString()));
            if (const auto submenu = gtkMenuLink(item.value(QStringLiteral(":submenu"))); submenu && *submenu != id)
                node.children = items(*submenu, depth + 1);
            nodes.push_back(std::move(node));
        }
        return nodes;
    }
};

std::optional<std::vector<MenuNode>> readGtkMenus(X11Connection* x, quint32 window, QDBusConnection& bus,
                                                  MenuBudget& budget) {
    if (!x || !window) return std::nullopt;
    const std::optional<QString> service = x->string(window, "_GTK_UNIQUE_BUS_NAME");
    const std::optional<QString> path = x->string(window, "_GTK_MENUBAR_OBJECT_PATH");
    if (!service || !path || service->isEmpty() || path->isEmpty()) return std::nullopt;
    GtkMenusRead read{&bus, *service, *path, &budget, {}, {}};
    std::vector<MenuNode> bar = read.items({0, 0}, 0);
    read.end();
    return bar;
}

// ------------------------------------------------------------------------------------- AT-SPI

struct AtspiRef {
    QString service;
    QString path;
};

std::vector<AtspiRef> atspiRefs(const QDBusMessage& reply) {
    std::vector<AtspiRef> refs;
    if (reply.signature() != QLatin1String("a(so)")) return refs;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        refs.push_back({service, path.path()});
    }
    arg.endArray();
    return refs;
}

struct AtspiRead {
    QDBusConnection bus;
    MenuBudget* budget;

    std::vector<AtspiRef> children(const AtspiRef& ref) {
        const auto reply = menuCall(bus, *budget, ref.service, ref.path, QStringLiteral("org.a11y.atspi.Accessible"),
                                    QStringLiteral("GetChildren"));
        return reply ? atspiRefs(*reply) : std::vector<AtspiRef>{};
    }
    std::optional<uint> role(const AtspiRef& ref) {
        const auto reply = menuCall(bus, *budget, ref.service, ref.path, QStringLiteral("org.a11y.atspi.Accessible"),
                                    QStringLiteral("GetRole"));
        if (!reply || reply->signature() != QLatin1String("u")) return std::nullopt;
        return reply->arguments().at(0).toUInt();
    }
    QString name(const AtspiRef& ref) {
        const auto reply = menuCall(bus, *budget, ref.service, ref.path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"),
                                    {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        if (!reply || reply->signature() != QLatin1String("v")) return {};
        const QVariant value = reply->arguments().at(0).value<QDBusVariant>().variant();
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    }
    QString keyBinding(const AtspiRef& ref) {
        const auto reply = menuCall(bus, *budget, ref.service, ref.path, QStringLiteral("org.a11y.atspi.Action"),
                                    QStringLiteral("GetKeyBinding"), {QVariant::fromValue(0)});
        if (!reply || reply->signature() != QLatin1String("s")) return {};
        return reply->arguments().at(0).toString();
    }

    std::optional<AtspiRef> application(qint64 pid) {
        const auto reply = menuCall(bus, *budget, QStringLiteral("org.a11y.atspi.Registry"),
                                    QStringLiteral("/org/a11y/atspi/accessible/root"),
                                    QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        if (!reply) return std::nullopt;
        for (const AtspiRef& app : atspiRefs(*reply)) {
            const auto owner = menuCall(bus, *budget, QStringLiteral("org.freedesktop.DBus"),
                                        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                                        QStringLiteral("GetConnectionUnixProcessID"), {app.service});
            if (owner && owner->signature() == QLatin1String("u") && qint64(owner->arguments().at(0).toUInt()) == pid)
                return app;
            if (budget->exhausted()) break;
        }
        return std::nullopt;
    }

    // The first menu bar below `root`, breadth first, a few levels down.
    std::optional<AtspiRef> menuBar(const AtspiRef& root) {
        std::vector<std::pair<AtspiRef, int>> queue{{root, 0}};
        for (std::size_t i = 0; i < queue.size() && i < 400; ++i) {
            if (budget->exhausted()) return std::nullopt;
            const auto [ref, depth] = queue[i];
            if (depth > 0 && role(ref) == ATSPI_ROLE_MENU_BAR) return ref;
            if (depth >= 5) continue;
            for (const AtspiRef& child : children(ref)) queue.push_back({child, depth + 1});
        }
        return std::nullopt;
    }

    MenuNode node(const AtspiRef& ref, uint nodeRole, int depth) {
        MenuNode out;
        --budget->itemsLeft;
        out.title = menuLabel(name(ref), '\0');
        if (nodeRole == ATSPI_ROLE_MENU_ITEM || nodeRole == ATSPI_ROLE_CHECK_MENU_ITEM ||
            nodeRole == ATSPI_ROLE_RADIO_MENU_ITEM)
            applyMenuKey(out, MenuAccelerator::fromAccessibleBinding(keyBinding(ref).toStdString(), out.title));
        if (depth < kMenuRawDepth) appendChildren(ref, nodeRole, depth, out.children);
        return out;
    }

    void appendChildren(const AtspiRef& ref, uint parentRole, int depth, std::vector<MenuNode>& into) {
        for (const AtspiRef& child : children(ref)) {
            if (budget->exhausted()) return;
            const std::optional<uint> childRole = role(child);
            if (!childRole || *childRole == ATSPI_ROLE_SEPARATOR) continue;
            // A menu item's own popup menu is no level of its own: its items are the item's.
            if ((*childRole == ATSPI_ROLE_MENU || *childRole == ATSPI_ROLE_POPUP_MENU) &&
                parentRole != ATSPI_ROLE_MENU_BAR && parentRole != ATSPI_ROLE_MENU) {
                appendChildren(child, *childRole, depth + 1, into);
                continue;
            }
            into.push_back(node(child, *childRole, depth + 1));
        }
    }
};

std::optional<QDBusConnection> accessibilityBus(MenuBudget& budget) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return std::nullopt;
    const std::optional<QDBusMessage> reply = menuCall(session, budget, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (!reply || reply->signature() != QLatin1String("s")) return std::nullopt;
    const QString address = reply->arguments().at(0).toString();
    if (address.isEmpty()) return std::nullopt;
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("tocka-menu-reader-") + address);
    if (!bus.isConnected()) return std::nullopt;
    return bus;
}

std::optional<std::vector<MenuNode>> readAtspiMenus(qint64 pid, MenuBudget& budget, QString* why) {
    if (pid <= 0) return std::nullopt;
    std::optional<QDBusConnection> bus = accessibilityBus(budget);
    if (!bus) {
        *why = QStringLiteral("The desktop's accessibility bus is not running.");
        return std::nullopt;
    }
    AtspiRead read{*bus, &budget};
    const std::optional<AtspiRef> app = read.application(pid);
    if (!app) {
        *why = QStringLiteral("It publishes no menus over D-Bus and is not in the accessibility tree.");
        return std::nullopt;
    }
    const std::optional<AtspiRef> bar = read.menuBar(*app);
    if (!bar) {
        *why = QStringLiteral("It publishes no menus over D-Bus and its accessibility tree has no menu bar.");
        return std::nullopt;
    }
    std::vector<MenuNode> menus;
    read.appendChildren(*bar, ATSPI_ROLE_MENU_BAR, 0, menus);
    return menus;
}

} // namespace

DesktopMenuReader::DesktopMenuReader(QString displayName) : displayName_(std::move(displayName)) {}

MenuRead DesktopMenuReader::read(const MenuReadTarget& target, const MenuReadLimits& limits,
                                 const std::function<bool()>& stop) {
    MenuRead result;
    MenuBudget budget{MenuSteady::now() + std::chrono::milliseconds(qint64(std::max(0.0, limits.seconds) * 1000)),
                      limits.maxItems, &stop};
    std::unique_ptr<X11Connection> x;
    if (target.window) x = X11Connection::open(displayName_).connection;
    QDBusConnection session = QDBusConnection::sessionBus();

    auto take = [&](std::optional<std::vector<MenuNode>> menus, const char* source) {
        if (!menus || !menuReadHasShortcuts(*menus)) return false;
        result.menuBar = std::move(*menus);
        result.source = QString::fromLatin1(source);
        return true;
    };
    QString why;
    bool done = false;
    if (session.isConnected()) {
        done = take(readDbusMenu(x.get(), target.window, session, budget), "dbusmenu") ||
               take(readGtkMenus(x.get(), target.window, session, budget), "gtk");
    }
    if (!done) done = take(readAtspiMenus(target.pid, budget, &why), "atspi");
    result.incomplete = budget.cut;
    if (!done) {
        if (budget.cut) why = QStringLiteral("Its menus did not answer in time.");
        else if (why.isEmpty())
            why = QStringLiteral("It publishes no menus over D-Bus and no menu shortcuts to accessibility.");
        result.failure = why;
    }
    return result;
}

} // namespace tocka
