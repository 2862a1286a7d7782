#pragma once
// The one resolver of an app's identity on this desktop: which installed app (desktop entry) a
// window or process belongs to, with its id, display name and icon name. Serves the front-app
// watcher, quiet rules, statistics, keep awake, the uninstaller and the shortcuts sheet.
//
// The id is the desktop-file id ("org.mozilla.firefox", "debian-xterm"); without a matching
// entry it is the window's class, and the name is the class too.

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/linux/desktop_entries.h"
#include "platform/ports/front_app_watcher.h"

namespace tocka {

class X11Connection;

// What is known about a window or process that helps tell which app it is.
struct AppClues {
    QString gtkApplicationId; // _GTK_APPLICATION_ID of the window
    QString wmInstance;       // WM_CLASS, first text
    QString wmClass;          // WM_CLASS, second text
    QStringList packageIds;   // desktop-file ids a sandbox names: Flatpak app id, Snap "<snap>_<app>"
    QStringList programNames; // file names of the process's executable, then of its argv[0]
    qint64 pid = 0;

    bool operator==(const AppClues&) const = default;
};

class AppIdentity {
public:
    // $XDG_DATA_HOME/applications, then each $XDG_DATA_DIRS/applications, in that order.
    static QStringList defaultApplicationDirs();
    // The locale for localized names: $LC_ALL, else $LC_MESSAGES, else $LANG, else "C".
    static QString messagesLocale();

    explicit AppIdentity(QStringList applicationDirs = defaultApplicationDirs(), QString locale = messagesLocale());

    // Resolves the clues against the desktop entries. None when the clues name nothing at all.
    // Thread-safe. The index is read once and read again whenever an applications folder (or
    // one of its subfolders) changed since; checking costs a few stat calls.
    std::optional<AppInfo> resolve(const AppClues& clues);
    // The entry with this desktop-file id.
    std::optional<DesktopEntry> entry(const QString& id);
    // The installed applications that show in menus (DesktopEntryIndex::shownApplications).
    std::vector<DesktopEntry> installedApps();

    // Reads the clues of a window (and of the process that owns it) and resolves them.
    std::optional<AppInfo> forWindow(X11Connection& x, quint32 window);
    // The same for the window named by the root window's _NET_ACTIVE_WINDOW.
    std::optional<AppInfo> forActiveWindow(X11Connection& x);
    // The same for a process alone.
    std::optional<AppInfo> forProcess(qint64 pid);

    // The matching itself, over a given index. In order: the window's GTK application id as an
    // entry id; StartupWMClass equal to the window's class, then to its instance; the entry id
    // or file name equal to the class, then to the instance, ignoring case; the ids a sandbox
    // names; the program Exec runs equal to the process's program. Within one step an entry
    // that shows in menus beats a Hidden or NoDisplay one (which still identify their app),
    // then index order.
    static std::optional<AppInfo> match(const DesktopEntryIndex& index, const AppClues& clues);

    // Clue readers, exposed for tests.
    static AppClues windowClues(X11Connection& x, quint32 window);
    // Process clues from `procRoot` (normally "/proc"): exe, cmdline, cgroup, environ. What
    // cannot be read is left out.
    static AppClues processClues(qint64 pid, const QString& procRoot = QStringLiteral("/proc"));
    // Desktop-file ids named by the cgroup paths of a process (/proc/<pid>/cgroup): a Flatpak
    // scope "app-flatpak-<id>-<n>.scope" names <id>; a Snap scope "snap.<snap>.<app>-<uuid>.scope"
    // names "<snap>_<app>".
    static QStringList packageIdsFromCgroup(const QString& cgroupText);

private:
    // (path, mtime in ns, or -1 when missing) of every folder that was read.
    using Fingerprint = std::vector<std::pair<QString, qint64>>;
    static Fingerprint fingerprintOf(const QStringList& applicationDirs);
    static bool stillCurrent(const Fingerprint& fingerprint);
    const DesktopEntryIndex& currentIndex(); // call with lock_ held

    const QStringList dirs_;
    const QString locale_;
    std::mutex lock_;
    bool loaded_ = false;
    DesktopEntryIndex index_;
    Fingerprint fingerprint_;
};

} // namespace tocka
