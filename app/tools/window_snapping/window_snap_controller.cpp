/*
 * Turns hot keys into window moves and keeps the registered keys and the drag monitor in line with
 * the settings. Once started, changes to the settings lead to apply(), which registers a handler
 * for each action and layout. A handler finds the focused window, has SnapMath plan a frame in
 * screen space and moves the window there.
 */
#include "app/tools/window_snapping/window_snap_controller.h"

#include <QPointer>

#include "app/shell/hot_key_center.h"
#include "app/tools/window_snapping/snap_drag_monitor.h"
#include "platform/linux/x11_window_mover.h"

namespace tocka {

WindowSnapController& WindowSnapController::shared() {
    // Neither the controller nor the mover is ever deleted, so the references handed out stay
    // valid until the process ends.
    static WindowSnapController* controller = new WindowSnapController(Services{
        []() -> WindowMover& {
            static X11WindowMover* mover = new X11WindowMover;
            return *mover;
        },
        []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
        [](WindowSnapController& c) { return SnapDragMonitor::forDesktop(c); },
    });
    return *controller;
}

WindowSnapController::WindowSnapController(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent), settings(kToolID, WindowSnapSettings{}, std::move(store)), services_(std::move(services)),
      ax_(services_.mover()) {}

WindowSnapController::~WindowSnapController() = default;

std::string WindowSnapController::actionHotKeyID(SnapAction action) {
    return std::string(kToolID) + "." + std::string(SnapActions::rawValue(action));
}

std::string WindowSnapController::layoutHotKeyID(const std::string& layoutID) {
    // The extra ".layout." part keeps a layout whose id equals an action's raw value from sharing
    // that action's hot key ID.
    return std::string(kToolID) + ".layout." + layoutID;
}

void WindowSnapController::start() {
    // A second subscription would run apply() twice for the same change.
    if (started_) return;
    started_ = true;
    settings.subscribeCoalesced(this, [this] { apply(settings.value()); });
}

void WindowSnapController::apply(const WindowSnapSettings& value) {
    HotKeyCenter& keys = hotKeys();
    // The handlers are held by the hot key centre, so they check that the controller still exists
    // before using it.
    QPointer<WindowSnapController> self(this);
    for (SnapAction action : SnapActions::allCases) {
        const auto entry = value.hotkeys.find(std::string(SnapActions::rawValue(action)));
        const std::optional<HotKeySpec> spec =
            entry == value.hotkeys.end() ? std::nullopt : std::optional<HotKeySpec>(entry->second);
        // Actions without an entry are passed too, with an empty spec, so a key removed from the
        // settings does not stay registered.
        keys.registerHotKey(actionHotKeyID(action), spec, [self, action] {
            if (self) self->snap(action);
        });
    }
    std::set<std::string> current;
    for (const CustomLayout& layout : value.layouts) current.insert(layout.id);
    // Layouts that have gone are cleared by the IDs remembered from the last call. With a and b
    // registered before and b and c in the settings now, a is cleared, then b and c are
    // registered.
    for (const std::string& id : registeredLayoutIDs_)
        if (!current.contains(id)) keys.registerHotKey(layoutHotKeyID(id), std::nullopt, {});
    std::set<std::string> registered;
    for (const CustomLayout& layout : value.layouts) {
        // Ids are meant to be unique; a repeated one is registered once.
        if (!registered.insert(layout.id).second) continue;
        const auto entry = value.layoutHotkeys.find(layout.id);
        const std::optional<HotKeySpec> spec =
            entry == value.layoutHotkeys.end() ? std::nullopt : std::optional<HotKeySpec>(entry->second);
        // The handler needs its own copy of the id, because the layout belongs to the settings
        // value passed in.
        const std::string id = layout.id;
        keys.registerHotKey(layoutHotKeyID(id), spec, [self, id] {
            if (self) self->applyLayout(id);
        });
    }
    registeredLayoutIDs_ = std::move(current);

    // The drag monitor is made the first time drag to edge is on, then kept and merely switched on
    // or off.
    if (value.dragToEdge && !dragSnapper_ && services_.makeDragMonitor) dragSnapper_ = services_.makeDragMonitor(*this);
    if (dragSnapper_) dragSnapper_->setEnabled(value.dragToEdge);
}

Availability WindowSnapController::windowManager() { return services_.mover().available(); }

std::optional<QString> WindowSnapController::refusal(const std::string& hotKeyID) const {
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(hotKeyID);
    // No result yet and a successful one both count as no refusal.
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

// Each failure rings the bell and gives no target, but only an unavailable window manager also
// sends a reason through snapFailed. The height used for the flip is kept in the target, so that
// move() flips back with the same value.
std::optional<WindowSnapController::Target> WindowSnapController::focusedTarget() {
    WindowMover& mover = services_.mover();
    const Availability wm = mover.available();
    if (!wm) {
        mover.bell();
        emit snapFailed(wm.reason);
        return std::nullopt;
    }
    const std::optional<MovableWindow> window = ax_.focusedWindow();
    if (!window) {
        mover.bell();
        return std::nullopt;
    }
    const std::optional<SnapRect> current = ax_.frame(*window);
    if (!current) {
        mover.bell();
        return std::nullopt;
    }
    const double h = ax_.mainDisplayHeight();
    return Target{*window, SnapMath::flip(*current, h), h};
}

void WindowSnapController::move(const Target& target, const SnapRect& screenFrame) {
    ax_.setFrame(target.window, SnapMath::flip(screenFrame, target.mainHeight));
}

void WindowSnapController::snap(SnapAction action) {
    // The pass is opened before the target is looked up, so the window's frame, the plan and the
    // final move all rest on one reading of the monitors.
    const WindowAX::Pass pass(ax_);
    const std::optional<Target> target = focusedTarget();
    if (!target) return;
    const std::optional<SnapRect> planned =
        SnapMath::plan(action, target->frame, ax_.snapScreens(), ax_.sizeRules(target->window));
    // Without a plan the window stays where it is, and no bell rings.
    if (!planned) return;
    move(*target, *planned);
}

void WindowSnapController::applyLayout(const std::string& layoutID) {
    // The copy must outlive the search, because the iterator found below points into it. Looking
    // the layout up at the key press means that its present rectangle is used, not the one it had
    // when the key was registered.
    const WindowSnapSettings value = settings.value();
    const auto layout =
        std::find_if(value.layouts.begin(), value.layouts.end(), [&](const CustomLayout& l) { return l.id == layoutID; });
    // A handler may still run for a layout that has since been deleted.
    if (layout == value.layouts.end()) {
        services_.mover().bell();
        return;
    }
    const WindowAX::Pass pass(ax_);
    const std::optional<Target> target = focusedTarget();
    if (!target) return;
    // Unlike snap(), this plan does not take the window's size rules into account.
    const std::optional<SnapRect> planned = SnapMath::layoutFrame(layout->rect, target->frame, ax_.snapScreens());
    if (!planned) return;
    move(*target, *planned);
}

void WindowSnapController::useDefaultHotkeys() {
    for (const auto& [action, spec] : WindowSnapSettings::standardHotkeys()) {
        const std::string key(SnapActions::rawValue(action));
        // Only actions with a standard key are overwritten; the keys of other actions and of
        // layouts stay as the user set them.
        settings.update([&](WindowSnapSettings& s) { s.hotkeys[key] = spec; });
    }
}

} // namespace tocka
