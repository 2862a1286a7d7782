#pragma once
// The app uninstaller's state: the chosen app (a desktop entry, or an AppImage with the user's
// entries that run it), whether tocka may remove it, the leftovers it left in the user's data,
// cache, config and state folders, and the move of the app with the ticked leftovers to the
// Trash. Main thread only; listing, measuring and moving run on the thread pool and publish
// back here. Nothing is ever deleted, and every move goes through the strict move, checked
// against what was seen when the item was found.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/foundation/file_walk.h"
#include "core/foundation/trash.h"
#include "core/uninstall/leftover_matcher.h"
#include "core/uninstall/uninstall_safety.h"
#include "platform/linux/user_processes.h"

class QProcess;

namespace tocka {

class AppIdentity;
class FrontAppWatcher;
class ProcessQuitter;
struct DesktopEntry;

// One file that moves as part of the app, as seen when the app was chosen.
struct UninstallItem {
    std::string path;      // absolute, bytes; a link is the link
    FileIdentity identity;
};

struct UninstallTarget {
    std::string path; // the chosen file, links resolved
    QString name;
    std::optional<QString> bundleID; // the entry's desktop-file id
    std::optional<QString> version;  // X-AppImage-Version
    QStringList names;               // for leftover matching: Name, the id's last part, the Exec program
    QString iconName;
    AppFileKind kind = AppFileKind::none;
    std::string appImage;                      // the AppImage that moves; empty when none
    std::optional<std::string> runsExecutable; // what the entry runs, links resolved
    std::vector<UninstallItem> items;          // what moves as the app: the AppImage first, then entries
    bool ownedInsideHome = false;
};

struct LeftoverItem {
    std::string path; // location folder + "/" + entry name (bytes, not resolved)
    QString folder;   // the location folder as shown: "~/.config"
    LeftoverCandidate candidate;
    std::int64_t size = 0;
    FileIdentity identity;
    bool selected = false;
};

// A location folder to search, or why it is not searched.
struct LeftoverFolder {
    LeftoverLocation location;
    std::string path; // absolute
    QString shown;    // "~/.cache"
    QString skipped;  // why it is not searched; empty when it is
};

class UninstallModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        FrontAppWatcher* apps = nullptr;   // the apps with windows; null: none seen
        AppIdentity* identity = nullptr;   // the installed entries; null: none
        ProcessQuitter* quitter = nullptr; // null: Quit does nothing
        std::function<std::vector<UserProcess>()> processes; // the user's processes; null: none
        std::string dpkgQuery = "/usr/bin/dpkg-query";
        std::string ownExecutable; // links resolved
        std::string home;          // the user's home; empty: XdgDirs::home()
        // Environment overrides for tests; empty: XdgDirs.
        std::map<LeftoverLocation, std::string> folders;
    };

    struct MoveResult {
        QString appError;       // the app itself could not be moved (nothing was moved)
        int moved = 0;          // leftovers moved
        QStringList notMoved;   // names of items that stayed
    };

    explicit UninstallModel(Services services, QObject* parent = nullptr);
    ~UninstallModel() override;

    const std::optional<UninstallTarget>& target() const { return target_; }
    UninstallVerdict verdict() const { return verdict_; }
    // The way out for a system app: the package manager's command, or why none is named.
    const QString& advice() const { return advice_; }
    std::optional<std::int64_t> appSize() const { return appSize_; }
    const std::vector<LeftoverItem>& leftovers() const { return leftovers_; }
    // Location folders that were not searched, one line each.
    const QStringList& skippedFolders() const { return skipped_; }
    bool scanning() const { return scanning_; }
    bool working() const { return working_; }
    const std::optional<QString>& status() const { return status_; }
    // The home folder is "/" or not the user's own: the tool touches nothing.
    const QString& homeProblem() const { return homeProblem_; }

    // Makes the file at `path` the target and starts its checks.
    void choose(const QString& path);
    // The same for an installed entry picked from the list.
    void chooseEntry(const DesktopEntry& entry);
    void refreshVerdict();
    void reset();
    // The move that the pane's confirmation starts (the verdict is checked again first).
    // False when nothing started.
    bool startMove();
    void quitRunningApp();
    void setSelected(size_t index, bool selected);
    void setAllSelected(bool selected);
    std::int64_t selectedSize() const;
    int selectedCount() const;

    // The folders searched for leftovers, in location order.
    std::vector<LeftoverFolder> leftoverFolders() const;
    // Runs the move (any thread): the app's items in order, then the leftovers; the app's first
    // item failing stops everything.
    static MoveResult trashItems(const std::string& home, const std::vector<UninstallItem>& appItems,
                                 const std::vector<LeftoverItem>& leftovers,
                                 const std::vector<LeftoverFolder>& folders);
    // The status line after a move of the app named `name`.
    static QString resultText(const QString& name, const MoveResult& result);

signals:
    void changed();

private:
    std::string homePath() const;
    void setTarget(UninstallTarget target);
    bool isRunning(std::vector<UserProcess>* matching) const;
    void watchExits(const std::vector<UserProcess>& processes);
    void askPackageManager();
    void scanLeftovers();
    void publish();

    Services services_;
    std::optional<UninstallTarget> target_;
    UninstallVerdict verdict_ = UninstallVerdict::allowed;
    QString advice_;
    std::optional<std::int64_t> appSize_;
    std::vector<LeftoverItem> leftovers_;
    QStringList skipped_;
    bool scanning_ = false;
    bool working_ = false;
    std::optional<QString> status_;
    QString homeProblem_;
    std::uint64_t scanToken_ = 0;
    std::vector<std::unique_ptr<ProcessExitWatch>> exitWatches_;
    QPointer<QProcess> dpkg_;
};

} // namespace tocka
