/*
 * Joins the teleprompter window to the hot keys, the status menu, the settings page and the
 * recorder's notifications. start() sets up the subscriptions; after that each source ends in one
 * of a few methods that show, close, play or pause the single TeleprompterWindow. That window is
 * made by window() on first use, and methods that only ask or pause look at window_ directly so as
 * not to make it.
 */
#include "app/tools/teleprompter/teleprompter_tool.h"

#include "app/app_controller.h"
#include "app/recorder/recorder_tool_menu_item.h"
#include "app/settings/settings_navigation.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/notification_bus.h"
#include "app/tools/teleprompter/teleprompter_pane.h"
#include "app/tools/teleprompter/teleprompter_window.h"

namespace tocka {

TeleprompterTool& TeleprompterTool::shared() {
    // Allocated once and not deleted, so no destructor runs at exit, when the application object
    // may already be gone.
    static TeleprompterTool* tool = new TeleprompterTool(Services{
        []() -> HotKeyCenter& { return HotKeyCenter::shared(); },
        []() -> NotificationBus& { return NotificationBus::shared(); },
        [] {
            // The page is chosen before the window opens, so that it opens on this tool.
            SettingsNavigation::shared().setTool(kID);
            AppController::shared().openSettings();
        },
        &Clock::system(),
    });
    return *tool;
}

// settings is declared ahead of store_, so it is initialised from store before store is moved
// from. Swapping the two members would hand settings an empty pointer.
TeleprompterTool::TeleprompterTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Teleprompter", "text.alignleft",
                 "A floating script window that scrolls while you record. Recordings show it.", ToolCategory::capture}),
      settings(kID, TeleprompterSettings{}, store), services_(std::move(services)), store_(std::move(store)) {}

TeleprompterTool::~TeleprompterTool() = default;

TeleprompterWindow& TeleprompterTool::window() {
    if (!window_)
        window_ = std::make_unique<TeleprompterWindow>(settings, store_, *services_.clock, [this] { openSettings(); },
                                                       services_.showsWindow);
    return *window_;
}

void TeleprompterTool::openSettings() {
    if (services_.openSettings) services_.openSettings();
}

void TeleprompterTool::start() {
    // A second call would subscribe and observe again, and each recording would then be handled
    // twice.
    if (started_) return;
    started_ = true;
    QPointer<TeleprompterTool> self(this);
    settings.subscribe(this, [this, self](const TeleprompterSettings& value) {
        // The outer optional is empty until the first notification, the inner one when no hot key
        // is set. So the first notification registers even an unset key, while later ones, such as
        // each edit of the script, pass by unless the key itself changed.
        if (!registeredShow_ || *registeredShow_ != value.showHotKey) {
            registeredShow_ = value.showHotKey;
            registerHotKey(kShowHotKeyID, value.showHotKey, [self] {
                if (self) self->toggleVisible();
            });
        }
        if (!registeredPlay_ || *registeredPlay_ != value.playHotKey) {
            registeredPlay_ = value.playHotKey;
            registerHotKey(kPlayHotKeyID, value.playHotKey, [self] {
                if (self) self->playFromHotKey();
            });
        }
    });
    NotificationBus& bus = services_.bus();
    bus.observe(QString::fromLatin1(NotificationBus::recordingWillStart), this,
                [this](const BusNotification&) { startForRecording(); });
    bus.observe(QString::fromLatin1(NotificationBus::recordingEnded), this,
                [this](const BusNotification&) { pauseAfterRecording(); });
}

void TeleprompterTool::registerHotKey(const char* id, const std::optional<HotKeySpec>& spec, std::function<void()> action) {
    // Registered from the event loop: the box tells its receivers before it holds the record.
    QPointer<TeleprompterTool> self(this);
    // The call runs after this function has returned, so id, spec and action are captured by
    // value.
    QMetaObject::invokeMethod(
        this,
        [self, id = std::string(id), spec, action = std::move(action)] {
            if (self) self->services_.hotKeys().registerHotKey(id, spec, action);
        },
        Qt::QueuedConnection);
}

// Returns the reason only for a key that is set and whose last registration failed. An unset key,
// a success or a result still to come all give nullopt. Any id other than kShowHotKeyID is looked
// up as the play key's setting.
std::optional<QString> TeleprompterTool::hotKeyRefusal(const char* id) const {
    const TeleprompterSettings current = settings.value();
    const bool set = std::string_view(id) == kShowHotKeyID ? current.showHotKey.has_value() : current.playHotKey.has_value();
    if (!set) return std::nullopt;
    const std::optional<HotKeyResult> result = services_.hotKeys().lastResult(id);
    if (!result || result->ok) return std::nullopt;
    return result->reason;
}

QWidget* TeleprompterTool::makeSettingsPane() { return new TeleprompterPane(*this); }

QList<QAction*> TeleprompterTool::menuItems() {
    QPointer<TeleprompterTool> self(this);
    // The title is fixed when the item is made; the action checks visibility again when it is
    // chosen.
    const QString title = panelVisible() ? QStringLiteral("Hide Teleprompter") : QStringLiteral("Show Teleprompter");
    return {new RecorderToolMenuItem(title, Qt::Unchecked, [self] {
        if (self) self->toggleVisible();
    })};
}

bool TeleprompterTool::panelVisible() const { return window_ && window_->visible(); }

void TeleprompterTool::toggleVisible() {
    if (panelVisible()) window().close();
    else window().show();
}

void TeleprompterTool::playFromHotKey() {
    if (!panelVisible()) window().show();
    // Closing the panel pauses the scrolling, so after a fresh show() this toggle starts it.
    window().togglePlay();
}

void TeleprompterTool::startForRecording() {
    // A closed panel stays closed: a recording starts the scrolling only where the user already
    // has the panel open.
    if (!settings.value().autoStart || !panelVisible()) return;
    window().backToTop();
    window().play();
}

// Does not look at autoStart, so scrolling that was started by hand is paused too.
void TeleprompterTool::pauseAfterRecording() {
    if (window_) window_->pause();
}

} // namespace tocka
