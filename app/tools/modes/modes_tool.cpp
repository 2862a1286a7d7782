/*
 * Keeps the stored record of modes and of the one that is on, and applies a mode's values to the
 * prefs. allModes builds the list that the views, the menu and the hot keys work from. Tiles, menu
 * entries, hot keys and bus requests all end in switchMode, which changes the prefs, stores the
 * new state and announces it. Edits copy the settings record, change the copy and write it back
 * through store, and the views hear of it by the queued changed signal. start registers the keys
 * and begins listening for requests; calling it again does nothing.
 */
#include "app/tools/modes/modes_tool.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/prefs/prefs_store.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/shell/app_services.h"
#include "app/shell/focus_menu_item.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/notification_bus.h"
#include "app/shell/window_registry.h"
#include "app/tools/modes/modes_dashboard.h"
#include "app/tools/modes/modes_pane.h"
#include "core/foundation/log.h"
#include "core/foundation/uuid.h"
#include "core/modes/mode_list.h"
#include "core/modes/mode_prefs.h"

namespace tocka {

namespace {


// The "source" entry that makes a post of "tocka.modeChanged" a request.
const QString kSourceKey = QStringLiteral("source");

} // namespace

ModesTool& ModesTool::shared() {
    // Made on first use and never deleted, so references to it hold until the process ends. The
    // services are passed as functions and looked up when called, so making the tool does not by
    // itself bring up the hot keys, the bus or the windows.
    static ModesTool* tool = new ModesTool(Services{
        []() -> PrefsStore& { return AppServices::shared().prefsStore(); },
        []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
        []() -> NotificationBus& { return NotificationBus::shared(); },
        []() -> WindowManager& { return WindowManager::shared(); },
    });
    return *tool;
}

ModesTool::ModesTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Modes", "slider.horizontal.below.square.filled.and.square",
                 "One click to set tocka up for recording, coding, focus, calls or quiet.", ToolCategory::focus}),
      settings(kID, ModesSettings{}, std::move(store)), services_(std::move(services)) {
    // An id source that was passed in is kept; addMode draws again when it gives an empty or taken
    // id.
    if (!services_.newModeID) services_.newModeID = &ModesTool::randomCustomID;
    // The box tells its receivers before it holds the new record: the views hear of it from
    // the event loop, once for a burst of assignments.
    settings.subscribe(this, [this](const ModesSettings&) {
        // Of three assignments in a row, the first sets the flag and queues the call, and the
        // other two return here. The flag is cleared before changed is emitted, so an assignment
        // made by a receiver queues a new signal instead of being lost. As the tool is the
        // context, the call is dropped if the tool is destroyed first.
        if (changePending_) return;
        changePending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                changePending_ = false;
                emit changed();
            },
            Qt::QueuedConnection);
    });
}

// ----------------------------------------------------------------------------------- modes

std::vector<FocusMode> ModesTool::allModes() const {
    const ModesSettings record = settings.value();
    ModeList::Shown shown = ModeList::allModes(record.edited, record.custom);
    // The list is built anew for refreshes, menus and toggles, so a message is logged only when it
    // differs from the last one. An empty message resets the memory, and the same text is logged
    // again if it returns later.
    const std::string message = shown.hiddenLogMessage();
    if (message != loggedHiddenModes_) {
        if (!message.empty()) logLine(message);
        loggedHiddenModes_ = message;
    }
    return std::move(shown.modes);
}

std::optional<std::string> ModesTool::activeID() const { return settings.value().state.activeID; }

// A stored id whose mode is not in the list counts as no mode here, although activeID still
// returns it.
std::optional<FocusMode> ModesTool::activeMode() const {
    const std::optional<std::string> active = activeID();
    if (!active) return std::nullopt;
    const std::vector<FocusMode> modes = allModes();
    if (const FocusMode* mode = ModeList::firstWithID(modes, *active)) return *mode;
    return std::nullopt;
}

// Passing no mode switches the current one off. activate works on a copy of the state, is given
// the values the prefs hold now, and returns the ones to write. The prefs are set before the state
// is stored and the announcement comes last, so whoever hears it finds both in place.
void ModesTool::switchMode(const std::optional<FocusMode>& mode) {
    ModeState state = settings.value().state;
    PrefsStore& prefsStore = services_.prefs();
    const ModeFieldValues changes = state.activate(mode, ModePrefs::currentModeValues(prefsStore.prefs()));

    Prefs prefs = prefsStore.prefs();
    ModePrefs::applyModeValues(changes, prefs);
    prefsStore.setPrefs(std::move(prefs));

    // Read only now, because setting the prefs may run code that changes these settings, and an
    // older copy would undo that. Only the state is replaced.
    ModesSettings record = settings.value();
    record.state = state;
    store(std::move(record));
    announce(state.activeID);
}

void ModesTool::toggleMode(const std::string& modeID) {
    if (activeID() == modeID) {
        switchMode(std::nullopt);
        return;
    }
    // The list must outlive the pointer found in it. An id that is not listed changes nothing.
    const std::vector<FocusMode> modes = allModes();
    if (const FocusMode* mode = ModeList::firstWithID(modes, modeID)) switchMode(*mode);
}

void ModesTool::handleModeChanged(const BusNotification& notification) {
    // The tool's own announcements carry no user info and never come back as requests.
    if (!notification.userInfo.contains(kSourceKey)) return;
    // A string asks for the mode with that id; anything else asks for no mode. A request for the
    // mode already on is dropped, so its values are not applied and announced a second time, and
    // an unknown id leaves the current mode on.
    if (notification.object.typeId() == QMetaType::QString) {
        const std::string wanted = notification.object.toString().toStdString();
        if (activeID() == wanted) return;
        const std::vector<FocusMode> modes = allModes();
        if (const FocusMode* mode = ModeList::firstWithID(modes, wanted)) switchMode(*mode);
        return;
    }
    if (activeID()) switchMode(std::nullopt);
}

void ModesTool::announce(const std::optional<std::string>& active) {
    // Posted without user info, which is how handleModeChanged tells it from a request. An empty
    // QVariant says that no mode is on.
    services_.bus().post(QString::fromLatin1(NotificationBus::modeChanged),
                         active ? QVariant(QString::fromStdString(*active)) : QVariant());
}

// --------------------------------------------------------------------------------- editing

bool ModesTool::idTaken(const std::string& modeID) const {
    // Built-in ids are taken even when neither list holds them: saveMode would treat a custom mode
    // with such an id as an edit of the built-in one.
    if (FocusMode::builtIn(modeID)) return true;
    const ModesSettings record = settings.value();
    return ModeList::firstWithID(record.edited, modeID) || ModeList::firstWithID(record.custom, modeID);
}

FocusMode ModesTool::addMode() {
    std::string newID;
    // newID starts empty, which lets the first draw happen; an empty or taken result is replaced
    // by the next draw until kMaxIDDraws is reached.
    for (int draw = 0; draw < kMaxIDDraws && (newID.empty() || idTaken(newID)); ++draw) newID = services_.newModeID();
    // Counting up always ends: only finitely many ids are taken.
    for (unsigned number = 0; newID.empty() || idTaken(newID); ++number) {
        // The number is written in hexadecimal, padded with zeros to eight digits: 26 becomes
        // 0000001a.
        char digits[kCustomIDDigits + 1];
        std::snprintf(digits, sizeof digits, "%08x", number);
        newID = std::string(kCustomIDPrefix) + digits;
    }
    FocusMode mode(newID, kNewModeName, kNewModeSymbol,
                   ModeFieldValues{{ModeField::pressVolume, ModeValue::number(kNewModePressVolume)}});
    ModesSettings record = settings.value();
    record.custom.push_back(mode);
    store(std::move(record));
    return mode;
}

// For a built-in mode only an edited version is stored. The previous one is erased first, so there
// is at most one per id, and a version equal to the built-in is not stored at all, which has the
// same effect as resetMode. Only the record changes; the prefs stay as they are even when this
// mode is on.
void ModesTool::saveMode(const FocusMode& mode) {
    ModesSettings record = settings.value();
    if (const FocusMode* builtIn = FocusMode::builtIn(mode.id)) {
        std::erase_if(record.edited, [&](const FocusMode& m) { return m.id == mode.id; });
        if (!(mode == *builtIn)) record.edited.push_back(mode);
    } else {
        const auto found = std::find_if(record.custom.begin(), record.custom.end(),
                                        [&](const FocusMode& m) { return m.id == mode.id; });
        // A late save does not bring back a custom mode that has been deleted.
        if (found == record.custom.end()) return;
        *found = mode;
    }
    store(std::move(record));
}

void ModesTool::deleteMode(const FocusMode& mode) {
    // This comes before the record is read because switchMode stores a record of its own; a copy
    // taken earlier would bring the old active state back when stored below.
    if (activeID() == mode.id) switchMode(std::nullopt);
    ModesSettings record = settings.value();
    std::erase_if(record.custom, [&](const FocusMode& m) { return m.id == mode.id; });
    record.hotKeys.erase(mode.id);
    store(std::move(record));
    // The key has left the record by now, so this pass also removes it from the desktop.
    registerHotKeys();
}

// Without its edited version a built-in mode shows in its built-in form again. The prefs are not
// touched, even when the mode is on.
void ModesTool::resetMode(const std::string& modeID) {
    ModesSettings record = settings.value();
    std::erase_if(record.edited, [&](const FocusMode& m) { return m.id == modeID; });
    store(std::move(record));
}

// The record is stored first because registerHotKeys reads the keys from it. A key the desktop
// refuses stays stored, and hotKeyRefusal gives the reason.
void ModesTool::setHotKey(const std::optional<HotKeySpec>& spec, const std::string& modeID) {
    ModesSettings record = settings.value();
    if (spec) record.hotKeys.insert_or_assign(modeID, *spec);
    else record.hotKeys.erase(modeID);
    store(std::move(record));
    registerHotKeys();
}

// This replaces the whole record, so a caller starts from a fresh settings.value() and changes
// only its own part.
void ModesTool::store(ModesSettings record) { settings.setValue(std::move(record)); }

// -------------------------------------------------------------------------------- hot keys

std::string ModesTool::hotKeyID(const std::string& modeID) { return kHotKeyPrefix + modeID; }

// Works in two passes: ids no longer wanted are removed, then the wanted keys are registered. If A
// and B were registered and only B still has a key, A is removed and B is registered anew. A key
// stored for a mode that allModes does not list is not registered.
void ModesTool::registerHotKeys() {
    const ModesSettings record = settings.value();
    std::vector<std::pair<std::string, std::pair<std::string, HotKeySpec>>> wanted; // hot-key id, mode id, key
    for (const FocusMode& mode : allModes()) {
        const auto key = record.hotKeys.find(mode.id);
        if (key != record.hotKeys.end()) wanted.push_back({hotKeyID(mode.id), {mode.id, key->second}});
    }
    // Without a key to remove or to register, the desktop's hot keys are never reached.
    if (wanted.empty() && registeredHotKeyIDs_.empty()) return;

    HotKeyCenter& center = services_.hotKeys();
    // An id registered again below has its combination replaced there; the others go now.
    for (const std::string& id : registeredHotKeyIDs_) {
        const bool again = std::any_of(wanted.begin(), wanted.end(), [&](const auto& w) { return w.first == id; });
        if (!again) center.registerHotKey(id, std::nullopt, {});
    }
    registeredHotKeyIDs_.clear();
    // The callbacks can outlive the tool; the guarded pointer turns them into no-ops once it is
    // gone.
    QPointer<ModesTool> self(this);
    for (const auto& [hotKey, entry] : wanted) {
        // Copied for the callback, which runs long after wanted has gone out of scope.
        const std::string modeID = entry.first;
        center.registerHotKey(hotKey, entry.second, [self, modeID] {
            if (self) self->toggleMode(modeID);
        });
        // Kept whether or not the desktop took the key, so the next pass removes it.
        registeredHotKeyIDs_.insert(hotKey);
    }
}

// Gives no reason when the mode has no stored key, when no result is known for it, or when the
// last registration succeeded. The stored key is checked first, so a mode without one never
// reaches the hot key center.
std::optional<QString> ModesTool::hotKeyRefusal(const std::string& modeID) const {
    if (!settings.value().hotKeys.contains(modeID)) return std::nullopt;
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(hotKeyID(modeID));
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

std::string ModesTool::randomCustomID() {
    std::string text = newUuidText().substr(0, kCustomIDDigits);
    // The character is taken as unsigned char because tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return kCustomIDPrefix + text;
}

// --------------------------------------------------------------------------- tool protocol

void ModesTool::start() {
    if (started_) return;
    started_ = true;
    registerHotKeys();
    // A mode left on in the stored record is announced but not applied again, so the prefs stay as
    // they are. This happens before the tool starts observing the same name.
    if (const std::optional<std::string> active = activeID()) announce(active);
    QPointer<ModesTool> self(this);
    services_.bus().observe(QString::fromLatin1(NotificationBus::modeChanged), this,
                            [self](const BusNotification& notification) {
                                if (self) self->handleModeChanged(notification);
                            });
}

QWidget* ModesTool::makeSettingsPane() { return new ModesPane(*this); }

QString ModesTool::menuTitle(const std::string& name) {
    QString line = QString::fromStdString(name);
    // Each break gets its own space, so a carriage return with a line feed becomes two.
    line.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Cut first, then escape, so the cut never splits a doubled "&".
    const QFontMetrics metrics(QApplication::font("QMenu"));
    return escapedMnemonic(metrics.elidedText(line, Qt::ElideRight, kMenuTitleMaxWidth));
}

QList<QAction*> ModesTool::menuItems() {
    const std::vector<FocusMode> modes = allModes();
    const std::optional<std::string> active = activeID();
    // This points into modes and is good until the method returns; the handlers below copy an id
    // instead, since they run later.
    const FocusMode* activeMode = active ? ModeList::firstWithID(modes, *active) : nullptr;
    QPointer<ModesTool> self(this);

    auto* item =
        new QAction(activeMode ? QStringLiteral("Mode: ") + menuTitle(activeMode->name) : QStringLiteral("Mode"));
    item->setIcon(SymbolIcon::icon(activeMode ? activeMode->symbol : symbol()));
    // The submenu goes with the item (the status menu throws its items away at every build).
    auto* submenu = new QMenu;
    // QAction::setMenu does not take ownership, so the submenu would leak without this. The
    // submenu is also the connection's context: if it is destroyed first, the connection goes with
    // it and nothing is deleted twice.
    QObject::connect(item, &QObject::destroyed, submenu, [submenu] { delete submenu; });
    item->setMenu(submenu);

    for (const FocusMode& mode : modes) {
        auto* entry = new FocusMenuItem(menuTitle(mode.name), submenu);
        entry->setIcon(SymbolIcon::icon(mode.symbol));
        entry->setCheckable(true);
        entry->setChecked(active == mode.id);
        entry->handler = [self, id = mode.id] {
            if (self) self->toggleMode(id);
        };
        submenu->addAction(entry);
    }
    submenu->addSeparator();
    auto* clear = new FocusMenuItem(QStringLiteral("Clear Mode"), submenu);
    // This goes by the stored id, not by the mode found, so an id whose mode is not listed can
    // still be cleared.
    if (active) {
        clear->handler = [self] {
            if (self) self->switchMode(std::nullopt);
        };
    } else {
        clear->setEnabled(false);
    }
    submenu->addAction(clear);
    auto* dashboard = new FocusMenuItem(QStringLiteral("Modes Dashboard…"), submenu);
    dashboard->handler = [self] {
        if (self) self->openDashboard();
    };
    submenu->addAction(dashboard);
    // The item has no parent, so whoever receives the list has to delete it.
    return {item};
}

void ModesTool::openDashboard() {
    services_.windows().show(QString::fromLatin1(kDashboardWindowID), QStringLiteral("Modes"),
                             QSize(kDashboardWidth, kDashboardHeight), false, [this]() -> QWidget* {
                                 // More modes than fit the window scroll rather than spill out.
                                 auto* scroll = new QScrollArea;
                                 scroll->setFrameShape(QFrame::NoFrame);
                                 // The content follows the width of the viewport, so the grid fits
                                 // its columns to the window and surplus tiles add height. That is
                                 // why the horizontal bar can stay off.
                                 scroll->setWidgetResizable(true);
                                 scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                                 auto* content = new QWidget;
                                 auto* layout = new QVBoxLayout(content);
                                 layout->setContentsMargins(kDashboardPadding, kDashboardPadding, kDashboardPadding,
                                                            kDashboardPadding);
                                 layout->addWidget(new ModesDashboard(*this, content));
                                 // Takes up spare height, so the tiles stay at the top of a tall
                                 // window.
                                 layout->addStretch();
                                 scroll->setWidget(content);
                                 return scroll;
                             });
}

} // namespace tocka
