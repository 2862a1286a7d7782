#pragma once
// The window snap controller: owns window snapping's settings ("tool.window-snapping"), keeps a
// global hot key registered for each snap action ("window-snapping.<action>") and each custom
// layout ("window-snapping.layout.<id>"), performs an action or a layout on the focused window
// and switches the drag-to-edge monitor with the settings.
//
// A snap reads the window and the monitors afresh, plans in SnapMath's screen space and moves
// the window through the window manager. No window manager that moves windows, no focused
// window or an unreadable frame: the X bell, nothing moves. A window that vanishes on the way
// simply does not move. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QObject>
#include <QString>

#include "app/tools/tool_settings.h"
#include "app/tools/window_snapping/window_ax.h"
#include "core/snap/window_snap_settings.h"
#include "platform/ports/availability.h"

namespace tocka {

class HotKeyCenter;
class SnapDragMonitor;
class WindowMover;

class WindowSnapController final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kToolID = "window-snapping";

    struct Services {
        std::function<WindowMover&()> mover;
        std::function<HotKeyCenter&()> hotKeys;
        // Makes the drag monitor when drag to edge is first switched on; empty: no drag monitor.
        std::function<std::unique_ptr<SnapDragMonitor>(WindowSnapController&)> makeDragMonitor;
    };

    // The app's controller over the X11 window manager and the shared hot-key centre.
    static WindowSnapController& shared();

    explicit WindowSnapController(Services services,
                                  std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                                  QObject* parent = nullptr);
    ~WindowSnapController() override;

    ToolSettings<WindowSnapSettings> settings;

    // Follows the settings: every distinct value is applied from the event loop. Once.
    void start();
    // Registers the 15 action keys and the layouts' keys (dropping the keys of layouts gone) and
    // switches drag to edge.
    void apply(const WindowSnapSettings& value);
    void snap(SnapAction action);
    void applyLayout(const std::string& layoutID);
    // Stores Ctrl+Alt+Left, Ctrl+Alt+Right and Ctrl+Alt+Return for the two halves and maximise,
    // each as its own change.
    void useDefaultHotkeys();

    // Whether snapping can work here (a window manager that moves windows on request).
    Availability windowManager();
    // The desktop's refusal of the key stored under `hotKeyID`, when it refused it.
    std::optional<QString> refusal(const std::string& hotKeyID) const;

    static std::string actionHotKeyID(SnapAction action);
    static std::string layoutHotKeyID(const std::string& layoutID);

    WindowAX& ax() { return ax_; }
    HotKeyCenter& hotKeys() { return services_.hotKeys(); }
    // The drag monitor; null until drag to edge was first switched on (or when there is none).
    SnapDragMonitor* dragSnapper() const { return dragSnapper_.get(); }

signals:
    // A snap could not act (no window manager, no window): the reason, for whoever shows it.
    void snapFailed(const QString& reason);

private:
    // The focused window and its frame in screen space, or the bell and none.
    struct Target {
        MovableWindow window;
        SnapRect frame; // screen space
        double mainHeight;
    };
    std::optional<Target> focusedTarget();
    void move(const Target& target, const SnapRect& screenFrame);

    Services services_;
    WindowAX ax_;
    std::set<std::string> registeredLayoutIDs_;
    std::unique_ptr<SnapDragMonitor> dragSnapper_;
    bool started_ = false;
};

} // namespace tocka
