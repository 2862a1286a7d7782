#pragma once
// The shortcuts sheet: while the user holds its global hot key ("shortcuts-sheet.show"), a large
// floating sheet lists the keyboard shortcuts of the app in front, grouped by its menus; letting
// go hides it. A tap (let go within kTapSeconds) keeps it open with the keyboard focus, so the
// user can search and pin favourites; Esc, the focus going elsewhere (a click in another app) or
// the hot key again closes it and gives the app its focus back.
//
// The target is the app of the active window, or the last other app while tocka itself is in
// front. Its menus are read through the MenuReader port on one reader thread each showing; a new
// showing or a hide stops a read still running at its next call, and each read is bounded to
// kReadLimits overall (what was read by then shows with kIncompleteNote). Nothing is cached
// between showings and nothing leaves the computer.
//
// The hot key's release is watched by polling the held modifiers every kPollMs (the hot-key
// service reports presses only): only the modifiers count, so the main key may go first.
//
// Main thread only, except the read.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/foundation/clock.h"
#include "core/shortcuts/menu_shortcut.h"
#include "core/shortcuts/shortcuts_sheet_settings.h"
#include "platform/ports/availability.h"
#include "platform/ports/front_app_watcher.h"
#include "platform/ports/menu_reader.h"

namespace tocka {

class FrontAppWatcher;
class HeldKeys;
class HotKeyCenter;
class ShortcutsSheetWindow;

class ShortcutsSheetTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "shortcuts-sheet";
    static constexpr const char* kShowHotKeyID = "shortcuts-sheet.show";
    static constexpr double kTapSeconds = 0.35;
    static constexpr int kPollMs = 50;
    static constexpr MenuReadLimits kReadLimits{2.0, 2000};

    static QString noOtherAppMessage() { return QStringLiteral("Switch to another app first, then use the hotkey."); }
    static QString nothingReadMessage(const QString& appName) {
        return appName + QStringLiteral(" has no menu shortcuts tocka can read.");
    }
    static QString incompleteNote() { return QStringLiteral("Some menus could not be read in time."); }

    struct Services {
        std::function<HotKeyCenter&()> hotKeys;
        std::function<FrontAppWatcher*()> frontApps;
        std::function<MenuReader&()> menus;
        std::function<HeldKeys&()> heldKeys;
        // Hands the keyboard focus back to a window of another app.
        std::function<void(quint32 window)> focusWindow;
        Clock* clock = &Clock::system();
        qint64 ownPid = 0;
        // Whether the sheet's window is made (off for headless runs and some tests).
        bool showsWindow = true;
    };

    static ShortcutsSheetTool& shared();

    explicit ShortcutsSheetTool(Services services,
                                std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                                QObject* parent = nullptr);
    ~ShortcutsSheetTool() override;

    void start() override;
    QWidget* makeSettingsPane() override;
    QList<QAction*> menuItems() override { return {}; }

    ToolSettings<ShortcutsSheetSettings> settings;

    // (Re)registers the stored hot key (none removes it).
    void registerHotKey();
    std::optional<QString> hotKeyRefusal() const;
    HotKeyCenter& hotKeys() { return services_.hotKeys(); }
    // A press of the hot key: closes a sticky sheet, ignores a press while held, else shows.
    void handleHotKey();
    // Shows the sheet for the target app, fresh (state reset, new read); also the pane's "Show now".
    void show();
    // Hides the sheet and stops everything that belongs to a showing; a sticky sheet gives the
    // app it showed its focus back, unless the focus already went elsewhere (`giveFocusBack`
    // false: a click in another app).
    void hide(bool giveFocusBack = true);
    // A tap: the sheet stays, with the keyboard focus.
    void makeSticky();

    // What the sheet lists: the read groups with the app's pins ahead, filtered by the query.
    std::vector<MenuShortcutGroup> displayedGroups() const;
    bool isPinned(const std::string& path) const;
    void togglePin(const std::string& path);

    bool visible() const { return visible_; }
    const QString& appName() const { return appName_; }
    const QIcon& appIcon() const { return appIcon_; }
    const std::string& appID() const { return appID_; }
    const std::vector<MenuShortcutGroup>& groups() const { return groups_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& message() const { return message_; }
    // The reason under the message, when the read said why nothing could be read.
    const QString& messageDetail() const { return messageDetail_; }
    bool incomplete() const { return incomplete_; }
    bool sticky() const { return sticky_; }
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    bool holdPolling() const { return holdTimer_.isActive(); }

    ShortcutsSheetWindow* window() const;
    // Menu reads started and not yet answered (one at most runs; later ones wait for it).
    int readsUnderWay() const { return readsUnderWay_; }

signals:
    // Any of the published state changed (also after every change of the settings).
    void changed();

private:
    void pollHotKeyRelease();
    void applyRead(quint64 generation, MenuRead read);
    void startRead(const AppInfo& target);
    void noteLastOtherApp();

    Services services_;
    bool started_ = false;
    std::optional<std::optional<HotKeySpec>> registered_;
    std::optional<AppInfo> lastOtherApp_;
    std::optional<AppInfo> target_;

    bool visible_ = false;
    QString appName_;
    QIcon appIcon_;
    std::string appID_;
    std::vector<MenuShortcutGroup> groups_;
    bool loading_ = false;
    std::optional<QString> message_;
    QString messageDetail_;
    bool incomplete_ = false;
    bool sticky_ = false;
    QString query_;

    QTimer holdTimer_;
    double shownAt_ = -1e9;
    quint32 holdModifierMask_ = 0;
    // The current read's number; a read whose number differs stops and its result is dropped.
    std::shared_ptr<std::atomic<quint64>> readGeneration_ = std::make_shared<std::atomic<quint64>>(0);
    int readsUnderWay_ = 0;
    QThreadPool reader_;
    QPointer<ShortcutsSheetWindow> window_;
};

} // namespace tocka
