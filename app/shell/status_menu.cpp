/*
 * Builds the tray icon and its menu from state read through Sources, and sends what the user picks
 * to the callbacks in Actions. Opening the menu emits aboutToShow, which runs rebuildMenu(); that
 * adds the items in order and leaves the recorder, sound and tool entries to helpers. Almost all
 * items live for one build only, while the settings and quit actions belong to the controller and
 * are added again each time. The haptics and ripple switches write straight to the preferences
 * store. The icon follows a separate path: it changes only when updateIcon() is called, not when
 * the menu opens.
 */
#include "app/shell/status_menu.h"

#include <cmath>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>

#include "app/prefs/prefs_store.h"
#include "app/recorder/recorder_controller.h"
#include "app/shell/update_service.h"
#include "app/sound/sound_library.h"
#include "app/tools/tocka_tool.h"
#include "core/foundation/log.h"
#include "core/prefs/prefs.h"
#include "platform/ports/pointer_events.h"

namespace tocka {

namespace {

const QString kRecorderMissing = QStringLiteral("Screen recording is not available in this version of tocka yet");

// Tool tips read rich text when it looks like markup; outside text is turned into escaped
// markup so it always shows as it is.
QString plainToolTip(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

// The action has to be checkable before its mark can take effect. A click flips the mark by
// itself, but the next build sets it from the stored state again.
void setChecked(QAction* action, bool on) {
    action->setCheckable(true);
    action->setChecked(on);
}

} // namespace

StatusMenuController::StatusMenuController(Sources sources, Actions actions, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), actions_(std::move(actions)), menu_(std::make_unique<QMenu>()) {
    menu_->setToolTipsVisible(true);
    // "Settings…" and "Quit tocka" keep their actions across builds: their keys work in
    // tocka's windows (each window takes the actions, see windowActions) and, through the
    // shortcuts below, while the menu is open, which is a window of its own that holds no
    // action of those windows.
    settingsAction_ = new QAction(QStringLiteral("Settings…"), this);
    settingsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settingsAction_, &QAction::triggered, this, [this] {
        // A trigger that comes from the shortcut does not close an open menu as a mouse click
        // does, so it is closed here before the settings open.
        menu_->close();
        if (actions_.openSettings) actions_.openSettings(std::nullopt);
    });
    quitAction_ = new QAction(QStringLiteral("Quit tocka"), this);
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    if (actions_.quit) {
        connect(quitAction_, &QAction::triggered, this, [this] {
            menu_->close();
            actions_.quit();
        });
    } else {
        // Without a quit callback the item stays visible but greyed, and the shortcut below checks
        // isEnabled() so the key does nothing either.
        quitAction_->setEnabled(false);
    }
    for (QAction* action : {settingsAction_, quitAction_}) {
        auto* inMenu = new QShortcut(action->shortcut(), menu_.get());
        connect(inMenu, &QShortcut::activated, action, [action] {
            if (action->isEnabled()) action->trigger();
        });
    }
    // This connection is what keeps the menu current: both the tray's own context menu and popup()
    // in onActivated() emit aboutToShow.
    connect(menu_.get(), &QMenu::aboutToShow, this, &StatusMenuController::rebuildMenu);
    tray_.setContextMenu(menu_.get());
    connect(&tray_, &QSystemTrayIcon::activated, this, &StatusMenuController::onActivated);
    updateIcon();
}

// The tray icon does not own its context menu, so it lets go of the menu before the members are
// destroyed.
StatusMenuController::~StatusMenuController() {
    tray_.hide();
    tray_.setContextMenu(nullptr);
}

void StatusMenuController::show() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logLine("no system tray yet; the icon appears when one starts, and launching tocka again opens its settings");
    }
    tray_.show();
}

QString StatusMenuController::menuTitle(const QString& text) {
    QString escaped = text;
    // "Rock & Roll" becomes "Rock && Roll", which the menu draws with a single "&".
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QString StatusMenuController::updatesTitle(const Updater* updater) {
    // A greyed item says why: a check that cannot run in this build, or one that is running.
    if (!updater || updater->startError()) return QStringLiteral("Check for Updates… (unavailable in this build)");
    if (updater->isChecking()) return QStringLiteral("Checking for Updates…");
    return QStringLiteral("Check for Updates…");
}

QString StatusMenuController::stopRecordingTitle(double elapsedSeconds) {
    // Zero, negative and NaN values fail the comparison and give 0:00. 125.9 is cut to 125 and
    // gives "2:05"; 3700 gives "61:40", as there is no hours field.
    const long long seconds = elapsedSeconds > 0 ? static_cast<long long>(std::trunc(elapsedSeconds)) : 0;
    return QStringLiteral("Stop Recording (%1:%2)").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QIcon StatusMenuController::makeIcon(const QColor& ink, StatusIconState state, bool active) {
    QIcon icon;
    // One pixmap per size lets Qt pick the one that fits the panel best instead of scaling a
    // single drawing.
    for (int size : kIconSizes) icon.addPixmap(QPixmap::fromImage(drawStatusIcon(state, size, ink, active)));
    return icon;
}

QColor StatusMenuController::panelInk() {
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

void StatusMenuController::updateIcon() {
    // A missing callback counts as not recording.
    const bool recording = sources_.ownRecordingActive && sources_.ownRecordingActive();
    // With the switch off the tap is not asked.
    const bool active = sources_.prefsStore.prefs().enabled && sources_.eventTap.running();
    // Recording wins over on and off. If the switch is turned off during a recording, the icon
    // keeps the recording look, and only `active` tells the drawing that tocka is off.
    iconState_ = recording ? StatusIconState::recording : active ? StatusIconState::on : StatusIconState::off;
    // Drawn afresh each time: the panel's colours may have changed since.
    tray_.setIcon(makeIcon(panelInk(), iconState_, active));
    if (recording) tray_.setToolTip(QStringLiteral("tocka is recording"));
    else if (active) tray_.setToolTip(QStringLiteral("tocka is on"));
    else tray_.setToolTip(QStringLiteral("tocka is off"));
}

// An empty `action` gives a greyed item; this is how missing optional callbacks show. A lambda
// that tests its callback inside is never empty, so such an item stays enabled and does nothing
// when the callback is missing. The title is used as menu text, so names from outside must go
// through menuTitle() first.
QAction* StatusMenuController::addItem(QMenu& menu, const QString& title, std::function<void()> action) {
    QAction* item = menu.addAction(title);
    if (action) {
        connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    } else {
        item->setEnabled(false);
    }
    return item;
}

// The menu has no parent because addMenu() does not take ownership; submenus_ does. The returned
// pointer is valid until the next rebuildMenu(). Tool tips are switched on per menu, so each
// submenu needs its own call.
QMenu* StatusMenuController::newSubmenu() {
    submenus_.push_back(std::make_unique<QMenu>());
    QMenu* submenu = submenus_.back().get();
    submenu->setToolTipsVisible(true);
    return submenu;
}

void StatusMenuController::rebuildMenu() {
    // The menus of the previous build go with their items; clearing the main menu first takes
    // their entries out of it.
    menu_->clear();
    // settingsAction_ and quitAction_ are children of the controller, so neither clear() deletes
    // them and they can be added again below.
    submenus_.clear();

    // One copy serves the whole build, so the marks taken from it agree with each other.
    const Prefs prefs = sources_.prefsStore.prefs();

    // 1. Only while tocka cannot hear clicks.
    if (!sources_.eventTap.running()) {
        QAction* needs = addItem(*menu_, QStringLiteral("tocka cannot hear clicks yet…"), actions_.showOnboarding);
        needs->setIcon(QIcon::fromTheme(QStringLiteral("dialog-warning"),
                                        QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)));
        // The tap can be available and still not run; the tool tip then says that the start failed
        // instead of giving a reason the port does not have.
        const Availability availability = sources_.eventTap.available();
        needs->setToolTip(plainToolTip(availability ? QStringLiteral("The pointer tap did not start; tocka keeps trying")
                                                    : availability.reason));
        menu_->addSeparator();
    }

    // 2.-3.
    QAction* master = addItem(*menu_, prefs.enabled ? QStringLiteral("tocka is on") : QStringLiteral("tocka is off"),
                              actions_.toggleEnabled);
    setChecked(master, prefs.enabled);
    menu_->addSeparator();

    // 4.-7.
    const std::string currentSoundID = sources_.currentSoundID ? sources_.currentSoundID() : prefs.soundID;
    // The same ID goes to the submenu and to its title, so the checked sound and the name shown
    // match. Without a callback the stored sound is used.
    QMenu* sounds = makeSoundMenu(currentSoundID);
    sounds->setTitle(QStringLiteral("Sound: ") + menuTitle(sources_.library.displayName(currentSoundID)));
    menu_->addMenu(sounds);
    QAction* haptics = addItem(*menu_, QStringLiteral("Haptics"), [this] { toggleHaptics(); });
    setChecked(haptics, prefs.hapticsEnabled);
    haptics->setToolTip(QStringLiteral("Pulse the haptic trackpad as you click and scroll"));
    QAction* ripple = addItem(*menu_, QStringLiteral("Ripple"), [this] { toggleRipple(); });
    setChecked(ripple, prefs.rippleEnabled);
    ripple->setToolTip(QStringLiteral("Draw a ripple under the cursor on every click"));
    menu_->addSeparator();

    // 8.-11.
    addRecordingItems();
    addItem(*menu_, QStringLiteral("Stats"), [this] {
        if (actions_.openSettings) actions_.openSettings(SettingsPane::stats);
    });
    addItem(*menu_, QStringLiteral("What's New…"), [this] {
        if (actions_.showWhatsNew) actions_.showWhatsNew(true);
    });
    menu_->addSeparator();

    // 12.-16.
    addToolsMenu();
    menu_->addAction(settingsAction_);
    QAction* updates = addItem(*menu_, updatesTitle(sources_.updater), [this] { checkForUpdates(); });
    // addItem() has enabled the item because its lambda is not empty; whether a check can run now
    // is decided here.
    updates->setEnabled(sources_.updater && sources_.updater->canCheckForUpdates());
    if (!sources_.updater) {
        updates->setToolTip(QStringLiteral("This copy of tocka does not check for updates"));
    } else if (const auto& error = sources_.updater->startError()) {
        updates->setToolTip(plainToolTip(QStringLiteral("Update checks are not available: ") + QString::fromStdString(*error)));
    }
    menu_->addSeparator();
    menu_->addAction(quitAction_);
}

void StatusMenuController::addRecordingItems() {
    // What is offered depends on the recorder's state at this moment; "Recordings…" follows in
    // every state.
    const RecorderController& recorder = sources_.recorder;
    switch (recorder.state()) {
    case RecorderController::State::idle: {
        QAction* screen = addItem(*menu_, QStringLiteral("Record Screen…"), actions_.newRecording);
        QAction* area = addItem(*menu_, QStringLiteral("Record Area…"), actions_.recordArea);
        for (QAction* item : {screen, area}) {
            if (!item->isEnabled()) item->setToolTip(kRecorderMissing);
        }
        break;
    }
    case RecorderController::State::recording:
        // The time is read once, so the title does not count on while the menu stays open.
        addItem(*menu_, stopRecordingTitle(recorder.elapsed()), actions_.stopRecording);
        break;
    case RecorderController::State::selecting:
    case RecorderController::State::countingDown:
    case RecorderController::State::starting:
    case RecorderController::State::finishing:
        addItem(*menu_, QStringLiteral("Recording is starting…"), {});
        break;
    }
    QAction* recordings = addItem(*menu_, QStringLiteral("Recordings…"), actions_.openRecordings);
    if (!recordings->isEnabled()) recordings->setToolTip(kRecorderMissing);
    menu_->addSeparator();
}

QMenu* StatusMenuController::makeSoundMenu(const std::string& currentSoundID) {
    const SoundCatalog& catalog = sources_.library.catalog();
    // Empty when the catalogue does not know the ID; then no family gets a mark below.
    const std::optional<SoundCatalog::Sound> current = catalog.sound(currentSoundID);
    QMenu* menu = newSubmenu();

    auto addSound = [this](QMenu& into, const std::string& name, const std::string& id, bool on) {
        // `id` is captured by copy because the click comes long after the loop's references are
        // gone.
        QAction* item = addItem(into, menuTitle(name), [this, id] {
            if (actions_.selectSound) actions_.selectSound(id);
        });
        setChecked(item, on);
        return item;
    };

    for (const SoundCatalog::Family& family : catalog.families) {
        QMenu* familyMenu = newSubmenu();
        familyMenu->setTitle(menuTitle(family.name));
        for (const SoundCatalog::Sound& sound : catalog.clickSoundsInFamily(family.id)) {
            QAction* item = addSound(*familyMenu, sound.name, sound.id, sound.id == currentSoundID);
            item->setToolTip(plainToolTip(QString::fromStdString(sound.description)));
        }
        // The family that holds the current sound carries a mark, as the sound inside it does.
        QAction* familyItem = menu->addMenu(familyMenu);
        if (current && current->family == family.id) setChecked(familyItem, true);
    }

    const std::vector<CustomSound>& custom = sources_.library.customSounds();
    // The separator is added only together with custom sounds, so an empty list leaves no second
    // line before "Next Sound".
    if (!custom.empty()) {
        menu->addSeparator();
        for (const CustomSound& sound : custom) addSound(*menu, sound.name, sound.id, sound.id == currentSoundID);
    }

    menu->addSeparator();
    addItem(*menu, QStringLiteral("Next Sound"), [this] {
        if (actions_.nextSound) actions_.nextSound();
    });
    return menu;
}

void StatusMenuController::addToolsMenu() {
    const std::vector<TockaTool*> tools = sources_.tools ? sources_.tools() : std::vector<TockaTool*>{};
    // No tools at all means no "More Tools" entry. Tools that merely have no items right now still
    // leave the submenu with "All Tools…".
    if (tools.empty()) return;
    QMenu* menu = newSubmenu();
    menu->setTitle(QStringLiteral("More Tools"));
    // Tools of one item follow each other; a tool of several is set off by separators, so
    // its items read as one group.
    bool lastWasGroup = false;
    for (TockaTool* tool : tools) {
        // The items are given to the submenu below and deleted with it at the next build, so a
        // tool must hand out new actions on each call and not hold on to old ones.
        const QList<QAction*> items = tool->menuItems();
        if (items.isEmpty()) continue;
        const bool group = items.size() > 1;
        // Tools with 1, 1, 3 and 1 items come out as a b | c d e | f: a line goes before a group
        // and before whatever follows one. A tool without items is skipped above and leaves
        // lastWasGroup as it was.
        if (!menu->isEmpty() && (group || lastWasGroup)) menu->addSeparator();
        lastWasGroup = group;
        for (QAction* item : items) {
            // The items go with this build's menu.
            item->setParent(menu);
            menu->addAction(item);
        }
    }
    if (!menu->isEmpty()) menu->addSeparator();
    addItem(*menu, QStringLiteral("All Tools…"), [this] { openTools(); });
    menu_->addMenu(menu);
}

void StatusMenuController::toggleHaptics() {
    // Starts from the stored preferences at the time of the click, not from the copy the menu was
    // built with, so changes made in between are not written back to old values.
    Prefs prefs = sources_.prefsStore.prefs();
    prefs.hapticsEnabled = !prefs.hapticsEnabled;
    sources_.prefsStore.setPrefs(std::move(prefs));
}

void StatusMenuController::toggleRipple() {
    Prefs prefs = sources_.prefsStore.prefs();
    prefs.rippleEnabled = !prefs.rippleEnabled;
    sources_.prefsStore.setPrefs(std::move(prefs));
}

void StatusMenuController::openTools() {
    // The tool is chosen before the settings are asked to open, and no pane is named, unlike
    // "Stats", which passes its own.
    sources_.navigation.setTool(std::string(SettingsNavigation::kAllToolsID));
    if (actions_.openSettings) actions_.openSettings(std::nullopt);
}

// Checks again at the click, because the updater's state may have changed since the menu was built
// and greyed or enabled the item.
void StatusMenuController::checkForUpdates() {
    // The check's progress and answer show in the settings' Updates pane.
    if (sources_.updater && sources_.updater->canCheckForUpdates() && actions_.checkForUpdates) {
        actions_.checkForUpdates();
    }
}

void StatusMenuController::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // The right button opens the context menu by itself; the left one opens the same menu.
    if (reason == QSystemTrayIcon::Trigger && !menu_->isVisible()) menu_->popup(QCursor::pos());
}

} // namespace tocka
