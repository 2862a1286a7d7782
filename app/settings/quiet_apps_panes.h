#pragma once
// The two settings pages that decide when the click feedback keeps quiet on its own.
//
// QuietAppsPane ("Quiet In These Apps"): the per-app quiet rules of the preferences, one row per
// rule in stored order (icon, name, "Mute sound", "Hide ripple", remove). Apps are added from a
// menu of the running apps (apps with a window, never tocka itself) or from a chooser of the
// installed applications. An app has at most one rule; a new rule mutes sound and keeps ripples.
//
// CallsPane ("Quiet On Calls"): the switch for muting on calls, and a "Right now" card that
// shows whether a microphone is in use, copied from the context monitor every 2 s while the pane
// is on screen (the monitor itself polls the sound server only while the switch is on).
//
// Both write straight into the preferences; there is nothing to apply or save.

#include <memory>
#include <utility>
#include <vector>

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "app/settings/pane_context.h"
#include "platform/linux/desktop_entries.h"
#include "platform/ports/front_app_watcher.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace tocka {

class QuietAppsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 22;
    static constexpr int kRunningMenuWidth = 190;

    explicit QuietAppsPane(PaneContext& context, QWidget* parent = nullptr);
    ~QuietAppsPane() override;

    // Appends a rule for the app (muteSound on, hideRipple off) as one change of the
    // preferences. Nothing happens for an empty id or an id that already has a rule (exact,
    // case-sensitive comparison).
    void addRule(const QString& appID, const QString& name);
    // Removes the rules with this id, keeping the order of the others.
    void removeRule(const QString& appID);
    // Asks for installed applications (a modal chooser) and adds a rule for each chosen one, in
    // the chooser's order. Cancelling adds nothing.
    void chooseApps();
    // The apps the "Add a running app" menu offers, read afresh: apps with a window and an id,
    // never tocka itself (its desktop id or this process), sorted by name as plain text.
    QList<AppInfo> runningApps() const;
    // The icon of the app with this id: the installed app's icon, else the generic icon of an
    // application (an app that was uninstalled after its rule was made).
    QIcon appIcon(const QString& appID) const;

    // The menu of "Add a running app"; rebuilt each time it is about to show.
    QMenu* runningAppsMenu() const { return runningMenu_; }

private:
    void rebuildRows();
    void refreshRows();
    void fillRunningAppsMenu();
    AppIdentity& identity() const;

    PaneContext& context_;
    mutable std::unique_ptr<AppIdentity> ownIdentity_; // made on first use when the context has none
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QToolButton* runningButton_ = nullptr;
    QMenu* runningMenu_ = nullptr;
    // The rules the rows show, (id, name) in order; rows are rebuilt when this changes.
    std::vector<std::pair<QString, QString>> shownRules_;
};

// The chooser of "Add app…": the installed applications (name and icon) in a list that a text
// field filters; several can be chosen; OK or Cancel. In the single-choice mode one app is
// chosen, or a file ("Choose a File…": a .desktop file or an AppImage).
class AppChooserDialog : public QDialog {
    Q_OBJECT
public:
    enum class Choice { several, one };

    // `entries` in the order to list them.
    AppChooserDialog(std::vector<DesktopEntry> entries, QWidget* parent = nullptr, Choice choice = Choice::several);

    // The chosen entries, in list order.
    std::vector<DesktopEntry> chosen() const;
    // The file picked with "Choose a File…"; empty when an entry was chosen.
    const QString& chosenFile() const { return chosenFile_; }
    // Shows only the entries whose name or id contains `text` (ignoring case).
    void setFilter(const QString& text);
    QListWidget* list() const { return list_; }

private:
    std::vector<DesktopEntry> entries_;
    QLineEdit* filter_ = nullptr;
    QListWidget* list_ = nullptr;
    QString chosenFile_;
};

class CallsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshIntervalMs = 2000;
    static constexpr int kMicIconSize = 20;

    explicit CallsPane(PaneContext& context, QWidget* parent = nullptr);

    // What the "Right now" card shows: the monitor's reading as of the last refresh.
    bool micInUse() const { return micInUse_; }
    // The status line of the "Right now" card.
    QString statusText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void readMonitor();
    void refresh();

    PaneContext& context_;
    bool micInUse_ = false;
    QTimer timer_;
    QWidget* micIcon_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace tocka
