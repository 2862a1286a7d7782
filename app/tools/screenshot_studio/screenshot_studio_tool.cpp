/*
 * Connects the ways to start a capture with what happens to the result. Hot keys, menu items and
 * the settings page all end in capture(), which runs the capturer and passes its outcome to
 * captured(). From there a picture opens an editor, a failure opens a message box, and a cancelled
 * capture does nothing. The outside world is reached through a set of service functions given to
 * the constructor, with shared() supplying the real ones. start() subscribes to the settings, and
 * that subscription keeps the registered hot keys in step with them.
 */
#include "app/tools/screenshot_studio/screenshot_studio_tool.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include "app/keys/keyboard_support.h"
#include "app/prefs/prefs_store.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/screenshot_studio/screenshot_clipboard.h"
#include "app/tools/screenshot_studio/screenshot_editor_window.h"
#include "app/tools/screenshot_studio/screenshot_studio_pane.h"
#include "platform/linux/x11_capture_probe.h"
#include "platform/linux/x11_compositor.h"
#include "platform/linux/xcb_screen_capture.h"
#include "platform/ports/screen_capture.h"
#include "platform/ports/screens.h"

namespace tocka {

namespace {

// The order has to match hotKeysOf(): registering and the menu both pair a mode with its key by
// index, so swapping two entries in one place alone would give a shortcut the wrong mode.
constexpr std::array<ScreenshotCaptureMode, 3> kModes{ScreenshotCaptureMode::area, ScreenshotCaptureMode::window,
                                                      ScreenshotCaptureMode::screen};

const char* rawOf(ScreenshotCaptureMode mode) {
    switch (mode) {
    case ScreenshotCaptureMode::area: return "area";
    case ScreenshotCaptureMode::window: return "window";
    case ScreenshotCaptureMode::screen: return "screen";
    }
    // Reached only by a value outside the enumeration.
    return "area";
}

std::array<std::optional<HotKeySpec>, 3> hotKeysOf(const ScreenshotSettings& s) {
    return {s.areaHotKey, s.windowHotKey, s.screenHotKey};
}

} // namespace

QString ScreenshotStudio::title(ScreenshotCaptureMode mode) {
    switch (mode) {
    case ScreenshotCaptureMode::area: return QStringLiteral("Capture Area");
    case ScreenshotCaptureMode::window: return QStringLiteral("Capture Window");
    case ScreenshotCaptureMode::screen: return QStringLiteral("Capture Full Screen");
    }
    return {};
}

const char* ScreenshotStudio::symbol(ScreenshotCaptureMode mode) {
    switch (mode) {
    case ScreenshotCaptureMode::area: return "rectangle.dashed";
    case ScreenshotCaptureMode::window: return "macwindow";
    case ScreenshotCaptureMode::screen: return "display";
    }
    return "display";
}

// The tool's id, a dot and the mode, such as ".window" at the end. Registering, looking up a
// refusal and the pane's signal filter all depend on the same string, so it is built only here.
std::string ScreenshotStudio::hotKeyID(ScreenshotCaptureMode mode) { return std::string(kID) + "." + rawOf(mode); }

ScreenshotStudio& ScreenshotStudio::shared() {
    // Created on first use and never deleted, so its destructor does not run while the program's
    // other statics are being torn down. Most services are functions, so what they reach is looked
    // up when needed and not here. The session type is the exception: it is read once.
    static ScreenshotStudio* tool = new ScreenshotStudio(Services{
        []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
        []() -> Clipboard* { return &KeyboardSupport::shared().clipboard(); },
        []() -> Screens& { return AppServices::shared().screens(); },
        []() -> ScreenCapture* {
            static XcbScreenCapture* capture = new XcbScreenCapture;
            return capture;
        },
        []() -> DesktopOpener* { return AppServices::shared().desktopOpener(); },
        []() { return AppServices::shared().prefsStore().prefs().ripple; },
        &compositorRunning,
        [](const std::vector<quint32>& windows) { return X11CaptureProbe::stillShown(windows); },
        [] { return QCursor::pos(); },
        qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland"),
    });
    return *tool;
}

ScreenshotStudio::ScreenshotStudio(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Screenshot Studio", "camera.viewfinder",
                 "Capture an area, a window or the whole screen, then mark it up.", ToolCategory::capture}),
      settings(kID, ScreenshotSettings{}, std::move(store)), services_(std::move(services)) {}

ScreenshotStudio::~ScreenshotStudio() = default;

// Built on the first capture and then kept, so the screen list and the capture service are looked
// up once and stay the same for later captures.
ScreenshotCapturer& ScreenshotStudio::capturer() {
    if (!capturer_) {
        ScreenshotCapturer::Services s;
        s.screens = &services_.screens();
        s.capture = services_.capture ? services_.capture() : nullptr;
        s.compositor = services_.compositor;
        s.stillShown = services_.stillShown;
        s.pointer = services_.pointer;
        capturer_ = std::make_unique<ScreenshotCapturer>(std::move(s));
    }
    return *capturer_;
}

// The session is checked first, so a Wayland session gets its explanation without a capture
// service being created.
Availability ScreenshotStudio::available() {
    if (services_.wayland) return Availability::no(needsX11Text());
    ScreenCapture* capture = services_.capture ? services_.capture() : nullptr;
    return capture ? capture->available() : Availability::no(QStringLiteral("There is no screen to capture."));
}

void ScreenshotStudio::start() {
    // A second call would add a second subscription, and each settings change would then be
    // handled twice.
    if (started_) return;
    started_ = true;
    // Registered again only when one of the three hot keys changed.
    settings.subscribe(this, [this](const ScreenshotSettings& value) { registerHotKeys(value); });
}

// Called for a change to any setting, so the keys are compared with the last set and a new save
// folder, for example, registers nothing. registered_ starts unset, which differs from three empty
// keys, so the first call goes through even when no shortcut is set.
void ScreenshotStudio::registerHotKeys(const ScreenshotSettings& value) {
    std::array<std::optional<HotKeySpec>, 3> keys = hotKeysOf(value);
    // In a Wayland session the keys count as empty whatever the settings say; the settings
    // themselves are not changed.
    if (services_.wayland) keys = {};
    if (registered_ && *registered_ == keys) return;
    // Remembered before the results are known, so a refused key is not tried again until one of
    // the three changes.
    registered_ = keys;
    QPointer<ScreenshotStudio> self(this);
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        const ScreenshotCaptureMode mode = kModes[i];
        // All three are passed on even if only one changed, and empty ones too, so that clearing a
        // shortcut also reaches the hot-key center.
        services_.hotKeys().registerHotKey(hotKeyID(mode), keys[i], [self, mode] {
            if (self) self->capture(mode);
        });
    }
}

// Empty both when nothing has been registered yet and when registering worked; only a failed
// attempt yields a reason.
std::optional<QString> ScreenshotStudio::hotKeyRefusal(ScreenshotCaptureMode mode) const {
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(hotKeyID(mode));
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

QWidget* ScreenshotStudio::makeSettingsPane() { return new ScreenshotStudioPane(*this); }

// The actions have no parent, so the caller has to take ownership. Their shortcut hints are fixed
// when they are made, so a menu needs new items to show a changed hot key.
QList<QAction*> ScreenshotStudio::menuItems() {
    if (services_.wayland) return {};
    QList<QAction*> items;
    const ScreenshotSettings value = settings.value();
    const std::array<std::optional<HotKeySpec>, 3> keys = hotKeysOf(value);
    QPointer<ScreenshotStudio> self(this);
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        const ScreenshotCaptureMode mode = kModes[i];
        auto* item = new QAction(title(mode));
        item->setIcon(SymbolIcon::icon(symbol(mode)));
        if (keys[i]) item->setToolTip(QStringLiteral("Shortcut: ") + QString::fromStdString(keys[i]->display));
        // The connection ends with the action, but the timer it starts hangs on the tool. A menu
        // that deletes its actions on closing therefore does not cancel the capture.
        QObject::connect(item, &QAction::triggered, item, [self, mode] {
            // The menu closes first, so it is not in the picture.
            QTimer::singleShot(kMenuDelayMs, self, [self, mode] {
                if (self) self->capture(mode);
            });
        });
        items.append(item);
    }
    return items;
}

// Put together anew for each editor. It holds a pointer to this tool's settings, so the tool has
// to outlive its editors; the time is a function, so an editor gets the time of the moment it
// asks.
ScreenshotEditorModel::Services ScreenshotStudio::editorServices() {
    ScreenshotEditorModel::Services s;
    s.settings = &settings;
    s.clipboard = services_.clipboard ? services_.clipboard() : nullptr;
    s.opener = opener();
    s.ripple = services_.ripple;
    s.now = [] { return QDateTime::currentDateTime(); };
    s.tempFolder = QDir::tempPath();
    return s;
}

void ScreenshotStudio::capture(ScreenshotCaptureMode mode) {
    if (services_.wayland) {
        showFailure(needsX11Text() + QStringLiteral(" In a Wayland session tocka can see only X11 windows."));
        return;
    }
    // The outcome may arrive after the tool is gone, so the callback holds a guarded pointer and
    // drops the result in that case.
    QPointer<ScreenshotStudio> self(this);
    capturer().capture(mode, [self](ScreenshotCapturer::Outcome outcome) {
        if (self) self->captured(std::move(outcome));
    });
}

// The outcome holds one of several alternatives: text means failure, a ScreenshotCapture means
// success, and anything else leaves without a message.
void ScreenshotStudio::captured(ScreenshotCapturer::Outcome outcome) {
    if (auto* message = std::get_if<QString>(&outcome)) {
        showFailure(*message);
        return;
    }
    auto* shot = std::get_if<ScreenshotCapture>(&outcome);
    if (!shot) return; // cancelled
    QString toast;
    if (settings.value().copyOnCapture) {
        Clipboard* clipboard = services_.clipboard ? services_.clipboard() : nullptr;
        // The automatic copy uses the original preset, whatever export format is set. If it fails,
        // the picture is not lost: the editor still opens and shows the failure as a toast.
        if (!clipboard || !copyScreenshotToClipboard(*clipboard, shot->image, ExportPreset::original(), shot->scale))
            toast = copyFailedText();
    }
    openEditor(shot->image, shot->scale, toast);
}

void ScreenshotStudio::openEditor(const QImage& image, double scale, const QString& toast) {
    ScreenshotEditorWindow* editor = ScreenshotEditorWindow::open(image, scale, editorServices(), toast);
    // The window can be null, since the editor only holds a guarded pointer to it.
    if (QWidget* window = editor->window()) {
        window->raise();
        window->activateWindow();
    }
}

void ScreenshotStudio::showFailure(const QString& message) {
    // Stored before the signal is sent, so a listener that reads the last failure finds this one.
    lastFailure_ = message;
    emit failureShown(message);
    // Has no parent and frees itself on closing. show() returns at once, so a failure does not
    // hold up the code that reported it.
    auto* box = new QMessageBox(QMessageBox::Warning, failureTitle(), message, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAccessibleName(failureTitle());
    box->show();
    box->raise();
    box->activateWindow();
}

} // namespace tocka
