#pragma once
// The screenshot studio: three global hot keys ("screenshot-studio.area", ".window",
// ".screen"), three status-menu items and the pane's "Capture now" buttons start a capture of an
// area, a window or the screen under the pointer; the capture goes to the clipboard first when
// asked, then opens in its own editor window. Settings live under "tool.screenshot-studio".
//
// X11 asks for no Screen Recording permission: the gate is whether the screen can be read. In a
// Wayland session grabs would see only X11 windows, so the studio says it needs an X11 session
// and offers no menu items. Main thread only.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>

#include "app/tools/screenshot_studio/screenshot_capturer.h"
#include "app/tools/screenshot_studio/screenshot_editor_model.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/screenshot/screenshot_settings.h"
#include "platform/ports/availability.h"

namespace tocka {

class Clipboard;
class DesktopOpener;
class HotKeyCenter;
class ScreenCapture;
class Screens;

class ScreenshotStudio final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "screenshot-studio";
    static constexpr int kMenuDelayMs = 200;
    static constexpr int kCaptureNowDelayMs = 250;

    static QString title(ScreenshotCaptureMode mode);
    static const char* symbol(ScreenshotCaptureMode mode);
    // "screenshot-studio.area" and so on.
    static std::string hotKeyID(ScreenshotCaptureMode mode);
    static QString needsX11Text() { return QStringLiteral("Screenshots need an X11 session."); }
    static QString copyFailedText() { return QStringLiteral("Could not copy the capture to the clipboard"); }
    static QString failureTitle() { return QStringLiteral("The screenshot could not be taken"); }

    struct Services {
        std::function<HotKeyCenter&()> hotKeys;
        std::function<Clipboard*()> clipboard;
        std::function<Screens&()> screens;
        std::function<ScreenCapture*()> capture;
        std::function<DesktopOpener*()> opener;
        std::function<RippleSettings()> ripple;
        std::function<bool()> compositor;
        std::function<int(const std::vector<quint32>&)> stillShown;
        std::function<QPoint()> pointer;
        bool wayland = false;
    };

    static ScreenshotStudio& shared();

    explicit ScreenshotStudio(Services services,
                              std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                              QObject* parent = nullptr);
    ~ScreenshotStudio() override;

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override;

    ToolSettings<ScreenshotSettings> settings;

    // Starts a capture of `mode` now (returns at once).
    void capture(ScreenshotCaptureMode mode);
    // Opens an editor for a capture; `toast` is shown in it at once when not empty.
    void openEditor(const QImage& image, double scale, const QString& toast = {});
    // The editor's services over this tool's settings and the desktop's.
    ScreenshotEditorModel::Services editorServices();
    // Whether the screen can be read: the availability of the capture port (X11 has no permission).
    Availability available();
    bool wayland() const { return services_.wayland; }
    ScreenshotCapturer& capturer();
    HotKeyCenter& hotKeys() { return services_.hotKeys(); }
    DesktopOpener* opener() { return services_.opener ? services_.opener() : nullptr; }
    // The desktop's refusal of a mode's stored hot key, when it refused it.
    std::optional<QString> hotKeyRefusal(ScreenshotCaptureMode mode) const;
    // The last failure shown, for tests.
    const QString& lastFailure() const { return lastFailure_; }

signals:
    void failureShown(const QString& message);

private:
    void registerHotKeys(const ScreenshotSettings& value);
    void captured(ScreenshotCapturer::Outcome outcome);
    void showFailure(const QString& message);

    Services services_;
    std::unique_ptr<ScreenshotCapturer> capturer_;
    std::optional<std::array<std::optional<HotKeySpec>, 3>> registered_;
    bool started_ = false;
    QString lastFailure_;
};

} // namespace tocka
