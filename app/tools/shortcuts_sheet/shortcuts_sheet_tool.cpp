/*
 * Shows the menu shortcuts of the app in front when a hot key is pressed, and decides when the
 * sheet goes away. show() picks the target, starts a menu read on a worker thread and opens the
 * window; applyRead() takes the result back on the application's thread. Meanwhile a timer polls
 * the held modifiers: a short press keeps the sheet open, a longer one hides it on release. A
 * generation counter shared with the worker marks a read as stale once the sheet is hidden, shown
 * again or destroyed.
 */
#include "app/tools/shortcuts_sheet/shortcuts_sheet_tool.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/shortcuts_sheet/shortcuts_sheet_pane.h"
#include "app/tools/shortcuts_sheet/shortcuts_sheet_window.h"
#include "core/keys/key_codes.h"
#include "platform/linux/desktop_menu_reader.h"
#include "platform/linux/x11_held_keys.h"
#include "platform/linux/x11_window_hints.h"
#include "platform/ports/held_keys.h"

namespace tocka {

namespace {

// An absolute path is loaded as a file and any other name is looked up in the icon theme; an empty
// name gives a null icon.
QIcon shortcutsAppIcon(const QString& iconName) {
    if (iconName.isEmpty()) return {};
    if (QFileInfo(iconName).isAbsolute()) return QIcon(iconName);
    return QIcon::fromTheme(iconName);
}

} // namespace

ShortcutsSheetTool& ShortcutsSheetTool::shared() {
    // The tool is never deleted, nor are the reader and the key watcher below, so their
    // destructors do not run while the program shuts down, when the application object may be
    // gone.
    static ShortcutsSheetTool* tool = new ShortcutsSheetTool(Services{
        []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
        []() -> FrontAppWatcher* { return AppServices::shared().frontApps(); },
        []() -> MenuReader& {
            static DesktopMenuReader* reader = new DesktopMenuReader;
            return *reader;
        },
        []() -> HeldKeys& {
            static X11HeldKeys* keys = new X11HeldKeys;
            return *keys;
        },
        [](quint32 window) { X11WindowHints::activate(window); },
        &Clock::system(),
        QCoreApplication::applicationPid(),
    });
    return *tool;
}

ShortcutsSheetTool::ShortcutsSheetTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Shortcuts Sheet", "command.square",
                 "Hold a hotkey to see every keyboard shortcut in the app you're using.", ToolCategory::focus}),
      settings(kID, ShortcutsSheetSettings{}, std::move(store)), services_(std::move(services)) {
    // One thread makes the reads run one after another, so two never use the menu reader at the
    // same time.
    reader_.setMaxThreadCount(1);
    holdTimer_.setTimerType(Qt::PreciseTimer);
    holdTimer_.setInterval(kPollMs);
    connect(&holdTimer_, &QTimer::timeout, this, [this] { pollHotKeyRelease(); });
    settings.subscribe(this, [this](const ShortcutsSheetSettings&) {
        QMetaObject::invokeMethod(this, [this] { emit changed(); }, Qt::QueuedConnection);
    });
}

ShortcutsSheetTool::~ShortcutsSheetTool() {
    readGeneration_->fetch_add(1); // a read still running stops at its next call
    // Waiting here means no read outlives the tool. The window refers to the tool, so it is
    // deleted while the tool's members still exist.
    reader_.waitForDone();
    delete window_.data();
}

void ShortcutsSheetTool::start() {
    // A second call must not subscribe and connect again.
    if (started_) return;
    started_ = true;
    settings.subscribe(this, [this](const ShortcutsSheetSettings& value) {
        // Settings also change when a favourite is pinned; the key is registered again only when
        // it differs itself.
        if (registered_ && *registered_ == value.hotKey) return;
        QMetaObject::invokeMethod(this, [this] { registerHotKey(); }, Qt::QueuedConnection);
    });
    registerHotKey();
    if (FrontAppWatcher* apps = services_.frontApps()) {
        connect(apps, &FrontAppWatcher::frontAppChanged, this, [this] { noteLastOtherApp(); });
        // The signal reports later changes only, so the app in front now is noted by hand.
        noteLastOtherApp();
    }
}

void ShortcutsSheetTool::noteLastOtherApp() {
    FrontAppWatcher* apps = services_.frontApps();
    if (!apps) return;
    const std::optional<AppInfo> front = apps->frontApp();
    // With tocka or nothing in front, the earlier app stays remembered, which is what show() falls
    // back on.
    if (front && front->pid != services_.ownPid) lastOtherApp_ = front;
}

void ShortcutsSheetTool::registerHotKey() {
    const std::optional<HotKeySpec> spec = settings.value().hotKey;
    // This records what was asked for, not whether it was granted, so a refused key is not tried
    // again on each unrelated change.
    registered_ = spec;
    QPointer<ShortcutsSheetTool> self(this);
    services_.hotKeys().registerHotKey(kShowHotKeyID, spec, [self] {
        if (self) self->handleHotKey();
    });
}

// Gives a reason only for a stored key whose last registration failed; no key, no result yet and
// success all give nothing.
std::optional<QString> ShortcutsSheetTool::hotKeyRefusal() const {
    if (!settings.value().hotKey) return std::nullopt;
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(kShowHotKeyID);
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

QWidget* ShortcutsSheetTool::makeSettingsPane() { return new ShortcutsSheetPane(*this); }

void ShortcutsSheetTool::handleHotKey() {
    if (visible_) {
        // While the key is still held, further presses are ignored, so a repeating key does not
        // restart the sheet. Once the sheet is sticky, a press closes it.
        if (sticky_) hide();
        return;
    }
    show();
}

// Clears what the last showing left, then fills the sheet for a new target. It can also be called
// while the sheet is visible, and then starts over.
void ShortcutsSheetTool::show() {
    query_.clear();
    sticky_ = false;
    message_.reset();
    messageDetail_.clear();
    groups_.clear();
    incomplete_ = false;
    loading_ = false;
    readGeneration_->fetch_add(1); // an earlier read stops

    // The target: the app in front, or the last other one while tocka itself is in front (and
    // that app still runs).
    FrontAppWatcher* apps = services_.frontApps();
    std::optional<AppInfo> target = apps ? apps->frontApp() : std::nullopt;
    if (target && target->pid == services_.ownPid) {
        // The apps pointer is not null here, since the target has a value only when it exists.
        // This branch serves "Show now", where tocka's own settings window is in front.
        const bool stillRuns = lastOtherApp_ && apps->runningAppIds().contains(lastOtherApp_->id);
        target = stillRuns ? lastOtherApp_ : AppInfo{}; // no id: tocka itself, nothing to read
    }
    target_ = target;
    const bool readable = target && !target->id.isEmpty();
    appName_ = readable && !target->name.isEmpty() ? target->name : QStringLiteral("This app");
    appIcon_ = readable ? shortcutsAppIcon(target->iconName) : QIcon();
    appID_ = readable ? target->id.toStdString() : std::string();

    if (!readable) message_ = noOtherAppMessage();
    else startRead(*target);

    visible_ = true;
    if (services_.showsWindow) {
        if (!window_) window_ = new ShortcutsSheetWindow(*this);
        window_->present();
    }
    // Taken after the window is up, so the time spent building it does not count as holding the
    // key.
    shownAt_ = services_.clock->uptime();
    const std::optional<HotKeySpec> key = settings.value().hotKey;
    // The modifiers are fixed for this showing. With no stored key the mask is 0, which the first
    // poll takes as already released.
    holdModifierMask_ = key ? key->modifiers : 0;
    holdTimer_.start();
    emit changed();
}

void ShortcutsSheetTool::startRead(const AppInfo& target) {
    loading_ = true;
    // The number this read belongs to. If it starts at 7 and hide() moves the counter to 8, the
    // stop check turns true and applyRead() drops the result.
    const quint64 generation = readGeneration_->load();
    MenuReader* reader = &services_.menus();
    const MenuReadTarget where{target.window, target.pid};
    std::shared_ptr<std::atomic<quint64>> current = readGeneration_;
    QPointer<ShortcutsSheetTool> self(this);
    ++readsUnderWay_;
    reader_.start([reader, where, generation, current, self] {
        MenuRead read;
        const std::function<bool()> stop = [current, generation] { return current->load() != generation; };
        // Reads that waited behind a slow one and are stale by now do not start at all.
        if (!stop()) read = reader->read(where, kReadLimits, stop);
        // Posted to the application object, as the tool may be gone by then; the guarded pointer
        // is tested only back on that thread. A stale read posts its empty result too, so that the
        // count of running reads comes down again.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, read = std::move(read)]() mutable {
                if (self) self->applyRead(generation, std::move(read));
            },
            Qt::QueuedConnection);
    });
}

void ShortcutsSheetTool::applyRead(quint64 generation, MenuRead read) {
    // Counted before the stale check, because each started read raised the count.
    --readsUnderWay_;
    if (generation != readGeneration_->load()) return; // hidden or shown again meanwhile
    groups_ = MenuWalk::groups(read.menuBar);
    loading_ = false;
    // The note about a partial read belongs beside shortcuts that were found; with none, it
    // becomes the detail of the message below, unless the reader gave a failure of its own.
    incomplete_ = read.incomplete && !groups_.empty();
    if (groups_.empty()) {
        message_ = nothingReadMessage(appName_);
        messageDetail_ = read.failure.isEmpty() ? (read.incomplete ? incompleteNote() : QString()) : read.failure;
    }
    emit changed();
}

// Letting go of any one of the wanted modifiers ends the hold: for Ctrl+Alt, lifting Alt is
// enough. Extra modifiers do not matter, and the key itself is not watched. If the keyboard state
// cannot be read, that counts as released, so the sheet is not left waiting for a release it
// cannot see.
void ShortcutsSheetTool::pollHotKeyRelease() {
    const KeyModifiers wanted = KeyCodes::modifiersFromCarbon(holdModifierMask_);
    bool released = wanted.empty();
    if (!released) {
        const std::optional<KeyModifiers> held = services_.heldKeys().modifiers();
        released = !held || (wanted.ctrl && !held->ctrl) || (wanted.alt && !held->alt) ||
                   (wanted.shift && !held->shift) || (wanted.super && !held->super);
    }
    if (!released) return;
    holdTimer_.stop();
    if (services_.clock->uptime() - shownAt_ < kTapSeconds) makeSticky();
    else hide();
}

void ShortcutsSheetTool::makeSticky() {
    if (!visible_) return;
    sticky_ = true;
    // Focus is taken only now that the sheet stays, so that typing can go to the search.
    if (window_) window_->takeFocus();
    emit changed();
}

void ShortcutsSheetTool::hide(bool giveFocusBack) {
    holdTimer_.stop();
    readGeneration_->fetch_add(1);
    // Both flags are copied before they are cleared, because they decide the steps below. The
    // state is already reset when the window is dismissed, so code that asks the tool meanwhile
    // finds it hidden.
    const bool wasSticky = sticky_;
    const bool wasVisible = visible_;
    visible_ = false;
    sticky_ = false;
    if (window_) window_->dismiss();
    // Only a sticky sheet was told to take the focus, so only then does the target's window get it
    // back.
    if (giveFocusBack && wasSticky && target_ && target_->window && services_.focusWindow)
        services_.focusWindow(target_->window);
    if (wasVisible) emit changed();
}

ShortcutsSheetWindow* ShortcutsSheetTool::window() const { return window_.data(); }

void ShortcutsSheetTool::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    emit changed();
}

std::vector<MenuShortcutGroup> ShortcutsSheetTool::displayedGroups() const {
    const ShortcutsSheetSettings current = settings.value();
    // Pinned shortcuts are joined in before the filter, so the search applies to them as well. An
    // app without pins gets an empty list.
    const auto it = current.pins.find(appID_);
    return MenuShortcutFormat::filter(
        MenuShortcutFormat::withPinned(groups_, it == current.pins.end() ? std::vector<std::string>{} : it->second),
        query_.toStdString());
}

bool ShortcutsSheetTool::isPinned(const std::string& path) const { return settings.value().isPinned(appID_, path); }

void ShortcutsSheetTool::togglePin(const std::string& path) {
    // Without a readable target there is no app id, and a pin would be stored under an empty one.
    if (appID_.empty()) return;
    settings.update([&](ShortcutsSheetSettings& s) { s.togglePin(appID_, path); });
}

} // namespace tocka
