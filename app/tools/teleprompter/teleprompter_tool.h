#pragma once
// The teleprompter: a floating panel that shows a script in large white text on black and
// scrolls it up at a set speed, so the user can read while recording. Two optional global hot
// keys show or hide the panel ("teleprompter.show") and start or pause scrolling
// ("teleprompter.play", showing the panel first); a recording's countdown end
// ("tocka.recording.willStart") starts it from the top when autoStart is set and the panel
// shows, and the recording's end pauses it. Its status-menu item shows or hides the panel.
//
// On Linux any program may read the screen, tocka's own recorder too: the panel cannot be kept
// out of captures, and the texts say recordings show it.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/foundation/clock.h"
#include "core/teleprompter/teleprompter_settings.h"

namespace tocka {

class HotKeyCenter;
class NotificationBus;
class TeleprompterWindow;

class TeleprompterTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "teleprompter";
    static constexpr const char* kShowHotKeyID = "teleprompter.show";
    static constexpr const char* kPlayHotKeyID = "teleprompter.play";

    struct Services {
        std::function<HotKeyCenter&()> hotKeys;
        std::function<NotificationBus&()> bus;
        // Opens the settings window on this tool's pane.
        std::function<void()> openSettings;
        Clock* clock = &Clock::system();
        // Whether the panel is made (off for headless runs).
        bool showsWindow = true;
    };

    static TeleprompterTool& shared();

    explicit TeleprompterTool(Services services,
                              std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                              QObject* parent = nullptr);
    ~TeleprompterTool() override;

    void start() override;
    QWidget* makeSettingsPane() override;
    // "Show Teleprompter", or "Hide Teleprompter" while the panel shows.
    QList<QAction*> menuItems() override;

    ToolSettings<TeleprompterSettings> settings;

    // The panel's owner, made on first use.
    TeleprompterWindow& window();
    bool panelVisible() const;
    void toggleVisible();
    void playFromHotKey();
    void startForRecording();
    void pauseAfterRecording();
    void openSettings();

    std::optional<QString> hotKeyRefusal(const char* id) const;
    HotKeyCenter& hotKeys() { return services_.hotKeys(); }

private:
    void registerHotKey(const char* id, const std::optional<HotKeySpec>& spec, std::function<void()> action);

    Services services_;
    std::shared_ptr<DefaultsStore> store_;
    bool started_ = false;
    std::optional<std::optional<HotKeySpec>> registeredShow_;
    std::optional<std::optional<HotKeySpec>> registeredPlay_;
    std::unique_ptr<TeleprompterWindow> window_;
};

} // namespace tocka
