/*
 * Hides and shows status bar icons by switching divider items between a shown and a collapsed
 * length. start() subscribes to the settings, and each changed value is queued for install(),
 * which adds or removes the items. Clicks, the menu and a timer then change collapsed_ and
 * revealingHidden_; applyLengths() passes that state to the bar, and scheduleAutoCollapse()
 * restarts or stops the timer. An item id of 0 means that the item doesn't exist.
 */
#include "app/tools/menu_bar_tidy/menu_bar_tidy_controller.h"

#include <cmath>

#include <QCursor>
#include <QMenu>
#include <QPointer>

#include "app/app_controller.h"
#include "app/settings/settings_navigation.h"
#include "app/tools/system_tool_menu_item.h"
#include "platform/linux/x11_status_bar.h"

namespace tocka {

// The controller and its bar are created on first use and never deleted, so their destructors
// don't run at exit.
MenuBarTidyController& MenuBarTidyController::shared() {
    static MenuBarTidyController* controller = new MenuBarTidyController(Services{
        []() -> StatusBar& {
            static X11StatusBar* bar = new X11StatusBar;
            return *bar;
        },
        [] {
            SettingsNavigation::shared().setTool(kToolID);
            AppController::shared().openSettings();
        },
        {},
    });
    return *controller;
}

MenuBarTidyController::MenuBarTidyController(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent), settings(kToolID, MenuBarTidySettings{}, std::move(store)), services_(std::move(services)) {
    autoCollapseTimer_.setSingleShot(true);
    connect(&autoCollapseTimer_, &QTimer::timeout, this, [this] { autoCollapseFired(); });
    // The bar is fetched during construction already, so services_.statusBar must be set in the
    // services passed in.
    connect(&services_.statusBar(), &StatusBar::clicked, this,
            [this](StatusItemId item, StatusBar::Click click, bool alternate) {
                // Clicks on the dividers are ignored. The test for 0 keeps an id of 0 from
                // matching toggleItem_ while there is no toggle item.
                if (item != 0 && item == toggleItem_) toggleClicked(click, alternate);
            });
}

MenuBarTidyController::~MenuBarTidyController() = default;

void MenuBarTidyController::start() {
    // A second call would add a second subscription.
    if (started_) return;
    started_ = true;
    QPointer<MenuBarTidyController> self(this);
    settings.subscribe(this, [self](const MenuBarTidySettings& value) {
        // installed_ holds the last value handed on, so a notification that changes nothing
        // doesn't install again.
        if (!self || (self->installed_ && *self->installed_ == value)) return;
        self->installed_ = value;
        // Queued, so install() runs from the event loop after the settings notification has
        // returned. The value is captured by copy, which gives each queued call the settings it
        // was made for.
        QMetaObject::invokeMethod(
            self,
            [self, value] {
                if (self) self->install(value);
            },
            Qt::QueuedConnection);
    });
}

void MenuBarTidyController::install(const MenuBarTidySettings& value) {
    StatusBar& bar = services_.statusBar();
    if (!value.enabled || !bar.available()) {
        uninstall();
        return;
    }
    // Each item is added only while its id is 0, so installing a changed setting keeps the items
    // already in the bar and their collapsed state.
    if (!toggleItem_) {
        toggleItem_ = bar.addItem(QString::fromLatin1(kToggleName), kStatusItemVariableLength,
                                  QStringLiteral("Show or hide menu bar icons"));
    }
    if (!divider_) {
        divider_ = bar.addItem(QString::fromLatin1(kDividerName), MenuBarTidyLayout::shownLength,
                               QStringLiteral("Menu bar divider"));
        bar.setImage(divider_, StatusItemImage::bar(0.5));
        bar.setToolTip(divider_, QStringLiteral("\u2318-drag icons to the left of this line to hide them"));
    }
    if (value.alwaysHiddenSection && !hiddenDivider_) {
        hiddenDivider_ = bar.addItem(QString::fromLatin1(kHiddenName), MenuBarTidyLayout::shownLength,
                                     QStringLiteral("Always-hidden divider"));
        bar.setImage(hiddenDivider_, StatusItemImage::bar(0.25));
        bar.setToolTip(hiddenDivider_,
                       QStringLiteral("Icons to the left of this line are always hidden. \u2325-click the arrow to see them."));
    } else if (!value.alwaysHiddenSection && hiddenDivider_) {
        removeItem(hiddenDivider_);
        // Without this reset, switching the section on again later would start with its icons
        // revealed.
        revealingHidden_ = false;
    }
    applyLengths();
    emit changed();
}

// Takes the id by reference and zeroes it, because 0 is how the other methods recognise a missing
// item. A second call for the same item does nothing.
void MenuBarTidyController::removeItem(StatusItemId& item) {
    if (!item) return;
    services_.statusBar().removeItem(item);
    item = 0;
}

void MenuBarTidyController::uninstall() {
    autoCollapseTimer_.stop();
    // Read before the fields are reset, so changed() is emitted only when there was something to
    // take down; a controller that never installed anything stays silent.
    const bool had = toggleItem_ || divider_ || hiddenDivider_ || collapsed_ || revealingHidden_;
    removeItem(toggleItem_);
    removeItem(divider_);
    removeItem(hiddenDivider_);
    collapsed_ = false;
    revealingHidden_ = false;
    if (had) emit changed();
}

// Writes the current state to whichever items exist and changes no state itself, so callers set
// collapsed_ and revealingHidden_ first.
void MenuBarTidyController::applyLengths() {
    StatusBar& bar = services_.statusBar();
    if (divider_) {
        bar.setLength(divider_, collapsed_ ? MenuBarTidyLayout::collapsedLength : MenuBarTidyLayout::shownLength);
        bar.setImage(divider_, collapsed_ ? StatusItemImage::nothing() : StatusItemImage::bar(0.5));
    }
    if (hiddenDivider_) {
        // This doesn't look at collapsed_: the always-hidden section stays collapsed while the
        // ordinary icons are shown, until it is revealed. It collapses only if isOrdered() accepts
        // the positions of the two dividers.
        const bool hides =
            MenuBarTidyLayout::isOrdered(bar.position(hiddenDivider_), divider_ ? bar.position(divider_) : std::nullopt) &&
            !revealingHidden_;
        bar.setLength(hiddenDivider_, hides ? MenuBarTidyLayout::collapsedLength : MenuBarTidyLayout::shownLength);
        bar.setImage(hiddenDivider_, hides ? StatusItemImage::nothing() : StatusItemImage::bar(0.25));
    }
    if (toggleItem_) {
        bar.setImage(toggleItem_, collapsed_ ? StatusItemImage::named(QStringLiteral("chevron.left"), QStringLiteral("Show icons"))
                                             : StatusItemImage::named(QStringLiteral("chevron.right"), QStringLiteral("Hide icons")));
        bar.setToolTip(toggleItem_, collapsed_ ? QStringLiteral("Show hidden menu bar icons")
                                               : QStringLiteral("Hide icons left of the divider"));
    }
}

void MenuBarTidyController::setCollapsed(bool collapse) {
    // A menu action can still arrive after uninstall() has removed the items; it is ignored here.
    if (!toggleItem_) return;
    StatusBar& bar = services_.statusBar();
    if (collapse) {
        // Checked before any field changes, so a refusal leaves the lengths and the state as they
        // were. Expanding needs no such check, as it can't hide the arrow.
        if (!MenuBarTidyLayout::isOrdered(divider_ ? bar.position(divider_) : std::nullopt, bar.position(toggleItem_))) {
            bar.beep(); // collapsing would hide the arrow itself
            return;
        }
        collapsed_ = true;
        // Collapsing also ends a reveal, so the two flags aren't both true afterwards.
        revealingHidden_ = false;
    } else {
        collapsed_ = false;
    }
    applyLengths();
    scheduleAutoCollapse();
    emit changed();
}

void MenuBarTidyController::toggleClicked(StatusBar::Click click, bool alternate) {
    if (click == StatusBar::Click::right) {
        showMenu();
        return;
    }
    // With no always-hidden divider there is nothing to reveal, and an alternate click falls
    // through to the plain toggle.
    if (alternate && hiddenDivider_) {
        toggleRevealingHidden();
        return;
    }
    setCollapsed(!collapsed_);
}

void MenuBarTidyController::toggleRevealingHidden() {
    revealingHidden_ = !revealingHidden_;
    // Revealing expands the ordinary icons too, and ending the reveal doesn't collapse them again.
    // From collapsed, the first call gives revealed and expanded, the second hides only the
    // always-hidden section.
    if (revealingHidden_) collapsed_ = false;
    applyLengths();
    scheduleAutoCollapse();
    emit changed();
}

void MenuBarTidyController::fillMenu(QMenu& menu) {
    // The actions hold a guarded pointer because the menu from showMenu() has no parent and can
    // outlive the controller. The items themselves belong to the menu and go with it.
    QPointer<MenuBarTidyController> self(this);
    menu.addAction(new SystemToolMenuItem(collapsed_ ? QStringLiteral("Show Icons") : QStringLiteral("Hide Icons"),
                                          [self] {
                                              if (self) self->setCollapsed(!self->collapsed_);
                                          },
                                          &menu));
    if (hiddenDivider_)
        menu.addAction(new SystemToolMenuItem(revealingHidden_ ? QStringLiteral("Hide Always-Hidden Icons")
                                                               : QStringLiteral("Show Always-Hidden Icons"),
                                              [self] {
                                                  if (self) self->toggleRevealingHidden();
                                              },
                                              &menu));
    menu.addSeparator();
    menu.addAction(new SystemToolMenuItem(QStringLiteral("Menu Bar Tidy Settings\u2026"),
                                          [self] {
                                              if (self && self->services_.openSettings) self->services_.openSettings();
                                          },
                                          &menu));
}

void MenuBarTidyController::showMenu() {
    if (!toggleItem_) return;
    auto* menu = new QMenu;
    // popup() returns at once, so the menu can't live on the stack; it deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(*menu);
    if (services_.popUp) services_.popUp(*menu);
    else menu->popup(QCursor::pos());
}

void MenuBarTidyController::scheduleAutoCollapse() {
    // Stopped before anything else, so each toggle or reveal begins the full delay anew, and a
    // pending collapse is dropped when the option is off.
    autoCollapseTimer_.stop();
    const MenuBarTidySettings value = settings.value();
    if (!value.autoCollapse) return;
    // Nothing is left to hide, so the timer stays stopped.
    if (collapsed_ && !revealingHidden_) return;
    const double seconds = MenuBarTidyLayout::autoCollapseDelay(value.autoCollapseSeconds);
    // Rounded, not cut off, so a product just below a whole millisecond doesn't lose one: 2.5
    // seconds give 2500.
    autoCollapseTimer_.start(int(std::lround(seconds * 1000)));
}

void MenuBarTidyController::autoCollapseFired() {
    revealingHidden_ = false;
    // Takes the same path as a click, including the order check; once collapsed,
    // scheduleAutoCollapse() leaves the timer stopped.
    setCollapsed(true);
}

} // namespace tocka
