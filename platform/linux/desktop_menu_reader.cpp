/*
 * Reads the menu bar of a window's application, with its shortcuts, by asking over D-Bus in up to
 * three ways: dbusmenu, org.gtk.Menus and the accessibility tree. read() tries them in that order
 * and keeps the first result that holds a shortcut; all three build the same MenuNode tree. One
 * MenuBudget is handed through every step, so time and items spent on one source are gone for the
 * next. Replies are checked by signature before they are unpacked, and an unexpected one counts as
 * no answer.
 */
#include "platform/linux/desktop_menu_reader.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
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

// The limits of one read(): a deadline, a number of items and a stop request. The readers lower
// itemsLeft themselves for what they take and ask exhausted() between steps.
struct MenuBudget {
    MenuSteady::time_point deadline;
    int itemsLeft = 0;
    // Borrowed from the caller of read(), so it must outlive the budget; a null pointer or an
    // empty function means no stop request.
    const std::function<bool()>* stop = nullptr;
    // Stays true once a limit is hit, so that later steps give up at once and read() can report
    // the result as incomplete.
    bool cut = false;

    bool exhausted() {
        if (cut) return true;
        // Reaching zero items counts as a cut, so a menu with exactly the permitted number is also
        // reported as incomplete if this is asked after its last item.
        if ((stop && *stop && (*stop)()) || MenuSteady::now() >= deadline || itemsLeft <= 0) cut = true;
        return cut;
    }
    int timeoutMs() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - MenuSteady::now()).count();
        // With 4000 ms left this gives 1500, with 300 left it gives 300, and past the deadline it
        // gives 1. The lower bound matters because a timeout of -1 would select the library's much
        // longer default.
        return int(std::clamp<long long>(left, 1, kMenuCallTimeoutMs));
    }
};

std::optional<QDBusMessage> menuCall(QDBusConnection& bus, MenuBudget& budget, const QString& service,
                                     const QString& path, const QString& interface, const QString& method,
                                     const QList<QVariant>& arguments = {}) {
    if (budget.exhausted()) return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    // Looking at menus must not launch a program; a service that is not running gives an error
    // reply instead.
    message.setAutoStartService(false);
    message.setArguments(arguments);
    // Blocks without running an event loop, so no other event handlers of this thread run while it
    // waits.
    QDBusMessage reply = bus.call(message, QDBus::Block, budget.timeoutMs());
    // Errors and timeouts look the same to the callers, which treat both as a source that has
    // nothing to say.
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply;
}

// Several calls sent at once and then awaited, so that their round trips overlap (an app answers
// them one after another anyway); each answer as menuCall gives it.
std::vector<std::optional<QDBusMessage>> menuCalls(QDBusConnection& bus, MenuBudget& budget,
                                                   const std::vector<QDBusMessage>& messages) {
    // The result keeps the size and order of messages, with gaps for failed calls, so callers can
    // match answers by position even when nothing was sent.
    std::vector<std::optional<QDBusMessage>> replies(messages.size());
    if (budget.exhausted()) return replies;
    std::vector<QDBusPendingCall> pending;
    pending.reserve(messages.size());
    // One timeout is shared and runs from sending, so a silent application costs about one timeout
    // for the whole batch, not one per message.
    const int timeoutMs = budget.timeoutMs();
    for (QDBusMessage message : messages) {
        message.setAutoStartService(false);
        pending.push_back(bus.asyncCall(message, timeoutMs));
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
        pending[i].waitForFinished();
        const QDBusMessage reply = pending[i].reply();
        if (reply.type() == QDBusMessage::ReplyMessage) replies[i] = reply;
    }
    return replies;
}

std::string menuLabel(const QString& raw, char mnemonic) { return MenuTitle::clean(raw.toStdString(), mnemonic); }

void applyMenuKey(MenuNode& node, const std::optional<MenuKey>& key) {
    // An accelerator that could not be understood leaves the entry in place without a key.
    if (!key) return;
    node.character = key->character;
    node.modifiers = key->modifiers;
}

bool menuReadHasShortcuts(const std::vector<MenuNode>& menuBar) { return !MenuWalk::groups(menuBar).empty(); }

// ------------------------------------------------------------------------------------ dbusmenu

bool readDbusMenuItem(const QDBusArgument& arg, MenuNode& node, int depth, MenuBudget& budget) {
    // A node is an id, its properties and an array of variants, each holding a child of the same
    // shape. The check comes before anything is consumed, and a false return makes the caller drop
    // just this node.
    if (arg.currentSignature() != QLatin1String("(ia{sv}av)")) return false;
    arg.beginStructure();
    int id = 0;
    arg >> id;
    QVariantMap properties;
    arg >> properties;
    // The root and the separators are charged too, not just entries with a title.
    --budget.itemsLeft;
    if (properties.value(QStringLiteral("type")).toString() != QLatin1String("separator"))
        node.title = menuLabel(properties.value(QStringLiteral("label")).toString(), '_');
    const QVariant shortcut = properties.value(QStringLiteral("shortcut"));
    QList<QStringList> sequences;
    // The value arrives as a ready list if that type is registered with Qt D-Bus, and as a raw
    // argument otherwise, so both forms are handled.
    if (shortcut.metaType() == QMetaType::fromType<QList<QStringList>>()) {
        sequences = shortcut.value<QList<QStringList>>();
    } else if (shortcut.canConvert<QDBusArgument>()) {
        const QDBusArgument keys = shortcut.value<QDBusArgument>();
        if (keys.currentSignature() == QLatin1String("aas")) keys >> sequences;
    }
    if (!sequences.isEmpty()) {
        std::vector<std::string> parts;
        // A shortcut may list alternatives and the first one is used: [["Control", "S"], ["F2"]]
        // gives the parts Control and S.
        for (const QString& part : sequences.first()) parts.push_back(part.toStdString());
        applyMenuKey(node, MenuAccelerator::fromParts(parts));
    }
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        // Skips instead of leaving the loop, because the array has to be read to its end before
        // endArray() and endStructure() can close it. The root is depth 0, so entries down to
        // depth 6 are kept.
        if (depth >= kMenuRawDepth || budget.exhausted()) continue;
        const QVariant value = child.variant();
        if (!value.canConvert<QDBusArgument>()) continue;
        MenuNode item;
        // The child is read from an argument of its own, so a malformed one is left out without
        // disturbing the position in this array.
        if (readDbusMenuItem(value.value<QDBusArgument>(), item, depth + 1, budget))
            node.children.push_back(std::move(item));
    }
    arg.endArray();
    arg.endStructure();
    return true;
}

std::optional<std::pair<QString, QString>> dbusMenuLocation(X11Connection* x, quint32 window, QDBusConnection& bus,
                                                            MenuBudget& budget) {
    // Properties on the window are tried first, since they name the menu without a call on the
    // bus. The registrar is the second choice and needs only the window id, not an X connection.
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
    // The signature is tested before the arguments are touched: at(0) needs an argument to be
    // there, and an unexpected reply may have none.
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
    // Parent 0 is the root, depth -1 asks for the whole tree and the empty list for all
    // properties. Everything comes in a single reply, so the depth and item limits take effect
    // only while it is unpacked.
    const std::optional<QDBusMessage> reply =
        menuCall(bus, budget, location->first, location->second, QStringLiteral("com.canonical.dbusmenu"),
                 QStringLiteral("GetLayout"), {QVariant::fromValue(0), QVariant::fromValue(-1), QVariant::fromValue(QStringList())});
    if (!reply || reply->signature() != QLatin1String("u(ia{sv}av)")) return std::nullopt;
    const QVariant layout = reply->arguments().at(1);
    if (!layout.canConvert<QDBusArgument>()) return std::nullopt;
    // The root is just a container; its children are the menus of the bar.
    MenuNode root;
    if (!readDbusMenuItem(layout.value<QDBusArgument>(), root, 0, budget)) return std::nullopt;
    return std::move(root.children);
}

// ------------------------------------------------------------------------------ org.gtk.Menus

using GtkMenuId = std::pair<uint, uint>; // (group, menu)
using GtkMenuItems = std::vector<QVariantMap>;

std::optional<GtkMenuId> gtkMenuLink(const QVariant& value) {
    // A missing attribute reaches this as an invalid variant and ends here, so callers can pass
    // item.value() without checking that the key exists.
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

// Collects menus group by group and follows the links between them. items() calls fetch() when it
// meets a new group, and end() has to come last, to give back the subscriptions that Start made.
// The bus and the budget are borrowed and must outlive this object.
struct GtkMenusRead {
    QDBusConnection* bus;
    QString service;
    QString path;
    MenuBudget* budget;
    std::map<GtkMenuId, GtkMenuItems> menus;
    std::set<uint> fetched;

    bool fetch(uint group) {
        // The group is noted before it is asked for, so a group that failed is not asked again. A
        // later call then returns true, and items() finds no menu under that id.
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
        // Sent without waiting for an answer and without consulting the budget, so the
        // subscriptions are given back even after the read was cut short.
        bus->send(message);
    }

    std::vector<MenuNode> items(GtkMenuId id, int depth) {
        std::vector<MenuNode> nodes;
        // The depth limit also ends links that run in a circle: two menus that point at each other
        // stop at depth 7. A menu that links straight to itself is caught by the comparisons with
        // id below.
        if (depth > kMenuRawDepth || budget->exhausted()) return nodes;
        if (!fetch(id.first)) return nodes;
        const auto it = menus.find(id);
        if (it == menus.end()) return nodes;
        // A copy, because the nested items() calls can fetch further groups and write to menus
        // while this loop is running.
        const GtkMenuItems current = it->second;
        for (const QVariantMap& item : current) {
            if (budget->exhausted()) break;
            --budget->itemsLeft;
            // A section is no entry of its own; its items take its place. Open, a section of Cut
            // and Copy, then Quit becomes Open, Cut, Copy, Quit. Each section still costs one item
            // and one level of depth.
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
    // Group 0, menu 0 is where a menu model begins; the other menus are reached from it through
    // links.
    std::vector<MenuNode> bar = read.items({0, 0}, 0);
    // Needed whatever items() found, since a Start call may have succeeded even when the bar came
    // back empty.
    read.end();
    return bar;
}

// ------------------------------------------------------------------------------------- AT-SPI

struct AtspiRef {
    // An accessible object is addressed by the bus name of its application together with its
    // object path.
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

// Walks the accessibility tree in three steps: application() finds the process, menuBar() its bar,
// and appendChildren() the entries below that. The budget is borrowed, while the bus is a handle
// that shares the underlying connection.
struct AtspiRead {
    QDBusConnection bus;
    MenuBudget* budget;

    std::vector<AtspiRef> children(const AtspiRef& ref) {
        const auto reply = menuCall(bus, *budget, ref.service, ref.path, QStringLiteral("org.a11y.atspi.Accessible"),
                                    QStringLiteral("GetChildren"));
        // A failed call looks like an object without children, so one silent branch does not end
        // the search.
        return reply ? atspiRefs(*reply) : std::vector<AtspiRef>{};
    }
    std::optional<uint> role(const AtspiRef& ref) {
        const auto reply = menuCall(bus, *budget, ref.service, ref.path, QStringLiteral("org.a11y.atspi.Accessible"),
                                    QStringLiteral("GetRole"));
        if (!reply || reply->signature() != QLatin1String("u")) return std::nullopt;
        return reply->arguments().at(0).toUInt();
    }
    // The registry's children are the running applications, known by bus name, so the bus itself
    // is asked which process owns each name. This takes one call per application until the process
    // id matches exactly.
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
        // The queue may grow beyond 400, but no more than the first 400 objects are looked at,
        // which bounds the calls spent on a large window.
        for (std::size_t i = 0; i < queue.size() && i < 400; ++i) {
            if (budget->exhausted()) return std::nullopt;
            // Copied out of the queue, because the push_back below can move its storage and would
            // leave a reference dangling.
            const auto [ref, depth] = queue[i];
            // The application object itself is not asked for its role. An object that does not
            // answer compares unequal to the menu bar role, and the search goes on below it.
            if (depth > 0 && role(ref) == ATSPI_ROLE_MENU_BAR) return ref;
            // An object at depth 5 can still be the bar, but its children are not queued.
            if (depth >= 5) continue;
            for (const AtspiRef& child : children(ref)) queue.push_back({child, depth + 1});
        }
        return std::nullopt;
    }

    static bool isMenuItemRole(uint role) {
        return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM || role == ATSPI_ROLE_RADIO_MENU_ITEM;
    }

    // The entries below `ref`: their roles asked for together, then the names and key bindings
    // of those that are entries of their own, together; then each entry's own children.
    void appendChildren(const AtspiRef& ref, uint parentRole, int depth, std::vector<MenuNode>& into) {
        const std::vector<AtspiRef> kids = children(ref);
        if (kids.empty()) return;
        std::vector<QDBusMessage> asks;
        for (const AtspiRef& child : kids)
            asks.push_back(QDBusMessage::createMethodCall(child.service, child.path, QStringLiteral("org.a11y.atspi.Accessible"),
                                                          QStringLiteral("GetRole")));
        const std::vector<std::optional<QDBusMessage>> roleReplies = menuCalls(bus, *budget, asks);
        // A child whose role stays empty gave no usable answer and is skipped in both loops below.
        std::vector<std::optional<uint>> roles(kids.size());
        for (std::size_t i = 0; i < kids.size(); ++i)
            if (roleReplies[i] && roleReplies[i]->signature() == QLatin1String("u"))
                roles[i] = roleReplies[i]->arguments().at(0).toUInt();

        // A menu item's own popup menu is no level of its own: its items are the item's.
        const auto flattened = [&](uint role) {
            // Under a menu item, a menu or popup is merely the container of its submenu, so Export
            // > popup > PNG reads as Export > PNG. Directly under the bar or another menu it is an
            // entry with a title and is kept.
            return (role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU) && parentRole != ATSPI_ROLE_MENU_BAR &&
                   parentRole != ATSPI_ROLE_MENU;
        };
        asks.clear();
        // Positions of each child's questions in asks, or -1 where none was put. For a menu item,
        // a separator and a menu below a menu, nameAt is 0, -1, 2 and bindingAt is 1, -1, -1.
        std::vector<int> nameAt(kids.size(), -1), bindingAt(kids.size(), -1);
        int entries = 0;
        // Names are requested for no more entries than the budget has left, so a huge menu does
        // not flood the application with calls.
        for (std::size_t i = 0; i < kids.size() && entries < budget->itemsLeft; ++i) {
            if (!roles[i] || *roles[i] == ATSPI_ROLE_SEPARATOR || flattened(*roles[i])) continue;
            ++entries;
            QDBusMessage name = QDBusMessage::createMethodCall(kids[i].service, kids[i].path,
                                                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            name.setArguments({QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
            nameAt[i] = int(asks.size());
            asks.push_back(name);
            // Submenus are not asked for a key; their binding position stays -1, which text()
            // turns into an empty string.
            if (!isMenuItemRole(*roles[i])) continue;
            QDBusMessage binding = QDBusMessage::createMethodCall(kids[i].service, kids[i].path, QStringLiteral("org.a11y.atspi.Action"),
                                                                  QStringLiteral("GetKeyBinding"));
            // Reads the binding of the first action, index 0.
            binding.setArguments({QVariant::fromValue(0)});
            bindingAt[i] = int(asks.size());
            asks.push_back(binding);
        }
        const std::vector<std::optional<QDBusMessage>> answers = menuCalls(bus, *budget, asks);
        const auto text = [&](int at, const char* signature) -> QString {
            // Gives an empty string for a question not asked, a failed call or an unexpected type.
            // A property read answers with a variant, "v", which is unwrapped below; GetKeyBinding
            // answers with a plain "s".
            if (at < 0 || !answers[std::size_t(at)] || answers[std::size_t(at)]->signature() != QLatin1String(signature)) return {};
            QVariant value = answers[std::size_t(at)]->arguments().at(0);
            if (value.userType() == qMetaTypeId<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
            return value.typeId() == QMetaType::QString ? value.toString() : QString();
        };

        for (std::size_t i = 0; i < kids.size(); ++i) {
            // If the limit was hit before the names were requested, all answers are empty;
            // returning here keeps untitled entries out of the result.
            if (budget->exhausted()) return;
            if (!roles[i] || *roles[i] == ATSPI_ROLE_SEPARATOR) continue;
            if (flattened(*roles[i])) {
                // The container's entries go into the same list as its siblings. Its own role is
                // passed on, so the next level is judged by the container and not by the item
                // above it.
                appendChildren(kids[i], *roles[i], depth + 1, into);
                continue;
            }
            if (nameAt[i] < 0) return; // past the item budget
            MenuNode out;
            --budget->itemsLeft;
            out.title = menuLabel(text(nameAt[i], "v"), '\0');
            if (isMenuItemRole(*roles[i]))
                applyMenuKey(out, MenuAccelerator::fromAccessibleBinding(text(bindingAt[i], "s").toStdString(), out.title));
            // The bar's entries are added at depth 0 and the deepest ones at depth 5, so six
            // levels result when no container is flattened on the way.
            if (depth + 1 < kMenuRawDepth) appendChildren(kids[i], *roles[i], depth + 1, out.children);
            into.push_back(std::move(out));
        }
    }
};

// Accessibility has a bus of its own, and the session bus is asked for its address. Any failure on
// the way is reported as no bus.
std::optional<QDBusConnection> accessibilityBus(MenuBudget& budget) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return std::nullopt;
    const std::optional<QDBusMessage> reply = menuCall(session, budget, QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    if (!reply || reply->signature() != QLatin1String("s")) return std::nullopt;
    const QString address = reply->arguments().at(0).toString();
    if (address.isEmpty()) return std::nullopt;
    // Qt keeps connections by name and returns the existing one for a known name, so repeated
    // reads share a connection. With the address in the name, a bus restarted at another address
    // gets a new one.
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("tocka-menu-reader-") + address);
    if (!bus.isConnected()) return std::nullopt;
    return bus;
}

// why must not be null. It is written when a step fails, and stays untouched for an unknown
// process or once the entries have been read, so that read() can supply a general reason.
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
    // 1.5 seconds become 1500 ms. A negative limit becomes 0, which puts the deadline at now, so
    // no menu call is made.
    MenuBudget budget{MenuSteady::now() + std::chrono::milliseconds(qint64(std::max(0.0, limits.seconds) * 1000)),
                      limits.maxItems, &stop};
    std::unique_ptr<X11Connection> x;
    // With x null, dbusmenu can still be reached through the registrar, while the GTK reader has
    // no window properties to go by and gives up.
    if (target.window) x = X11Connection::open(displayName_).connection;
    QDBusConnection session = QDBusConnection::sessionBus();

    // A menu bar without a single shortcut is turned down, so that the next source gets its
    // chance.
    auto take = [&](std::optional<std::vector<MenuNode>> menus, const char* source) {
        if (!menus || !menuReadHasShortcuts(*menus)) return false;
        result.menuBar = std::move(*menus);
        result.source = QString::fromLatin1(source);
        return true;
    };
    QString why;
    bool done = false;
    if (session.isConnected()) {
        // The || stops at the first success, so GTK is not asked once dbusmenu has delivered.
        done = take(readDbusMenu(x.get(), target.window, session, budget), "dbusmenu") ||
               take(readGtkMenus(x.get(), target.window, session, budget), "gtk");
    }
    // Accessibility comes last because it takes calls for every entry, where dbusmenu delivers the
    // whole tree in one reply.
    if (!done) done = take(readAtspiMenus(target.pid, budget, &why), "atspi");
    // Set on success as well: a menu bar cut short is still returned, marked as partial.
    result.incomplete = budget.cut;
    if (!done) {
        // Running out of budget takes precedence over the reason already noted, because a step
        // that was cut off also looks like a missing bus or a missing menu bar.
        if (budget.cut) why = QStringLiteral("Its menus did not answer in time.");
        else if (why.isEmpty())
            why = QStringLiteral("It publishes no menus over D-Bus and no menu shortcuts to accessibility.");
        result.failure = why;
    }
    return result;
}

} // namespace tocka
