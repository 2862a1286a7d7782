/*
 * Turns a dropped file into an uninstall target, judges whether it may be removed, finds its
 * leftovers and moves the ticked items to the Trash. choose() builds the target and setTarget()
 * judges it, then starts either a size count and leftover scan or a question to dpkg. Slow work
 * runs on the thread pool or in a child process and returns to the model's thread as an event.
 * Answers about a target carry the scanToken_ they started with, and reset() raises it so that
 * late ones are dropped. startMove() judges again before anything moves.
 */
#include "app/tools/app_uninstaller/uninstall_model.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include "core/foundation/app_config.h"
#include "core/foundation/xdg_dirs.h"
#include "platform/linux/app_identity.h"
#include "platform/linux/desktop_entries.h"
#include "platform/ports/front_app_watcher.h"
#include "platform/ports/process_quitter.h"

namespace tocka {

namespace {

constexpr qint64 kUninstallEntryLimit = 1 << 20; // larger .desktop files are not read
constexpr int kDpkgQueryDeadlineMs = 2000;

QString uninstallText(const std::string& bytes) { return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())); }
// Paths stay byte strings for the system calls and become QString only for Qt calls and display.
std::string uninstallBytes(const QString& text) { return QFile::encodeName(text).toStdString(); }

// Returns an empty string when the path can't be resolved, for example because it doesn't exist.
// Callers rely on that: an empty result never equals a real path in their comparisons.
std::string uninstallRealPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty string.
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lastComponentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the strict move compares: device, inode, owner and the kind of file.
FileIdentity identityOfStat(const struct stat& st) {
    // S_IFMT keeps only the type bits, so a chmod between scan and move doesn't count as a change,
    // while a file replaced by a folder does.
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint32_t(st.st_uid),
                        std::uint32_t(st.st_mode & S_IFMT)};
}

// Strictly inside `home` by the path's text (no "." or ".." pieces, no empty ones).
bool lexicallyInside(const std::string& path, const std::string& home) {
    // With home "/home/me" (8 characters) a path needs at least 10, so "/home/me/" fails.
    // "/home/menu" is long enough and shares the prefix, but its character at index 8 is "n" and
    // not a slash, so it fails too.
    if (home.size() < 2 || path.size() <= home.size() + 1 || !path.starts_with(home) || path[home.size()] != '/')
        return false;
    // Checks the part below home piece by piece: "a/b" passes, while "a//b" and "a/../b" fail.
    // This is text only; links are the caller's concern.
    for (std::string_view rest = std::string_view(path).substr(home.size() + 1); !rest.empty();) {
        const size_t slash = rest.find('/');
        const std::string_view piece = rest.substr(0, slash);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

// The item at `path` is the user's own and lies strictly inside `home`, its folder reached
// without links leading out. The item itself may be a link (it moves as the link).
std::optional<FileIdentity> ownItemInside(const std::string& path, const std::string& home) {
    if (!lexicallyInside(path, home)) return std::nullopt;
    const std::string parent = parentOf(path);
    // Compares text, so the path must already be in normal form: any link in the parent chain
    // makes the resolved parent differ.
    if (uninstallRealPath(parent) != parent) return std::nullopt; // a link on the way
    struct stat st {};
    // lstat looks at the item itself, so for a link the owner and identity are those of the link,
    // not of what it points to.
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid()) return std::nullopt;
    return identityOfStat(st);
}

// The first bytes of a regular file, opened without blocking (a FIFO is never opened) and
// without following a link; none when it is not a regular file or is larger than `limit`.
std::optional<std::string> readRegularFile(const std::string& path, qint64 limit) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    // Checks the opened file again, because the path could have been given to another file between
    // lstat and open.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == before.st_ino) {
        std::string text;
        char buffer[16384];
        // Stops as soon as the text exceeds the limit, so at most one buffer too much is held.
        // With a limit of 1048576, a file of exactly that many bytes is returned and one byte more
        // gives none.
        while (qint64(text.size()) <= limit) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, size_t(n));
        }
        if (qint64(text.size()) <= limit) out = std::move(text);
    }
    ::close(fd);
    return out;
}

// An ELF file with the AppImage magic ("AI" and the type, 1 or 2) at byte 8.
bool hasAppImageMagic(const std::string& head) {
    // Byte 10 is the last one read, hence the minimum of 11. The literal is split because "E" is a
    // hex digit and would otherwise become part of the \x escape.
    return head.size() >= 11 && head.compare(0, 4, "\x7f" "ELF") == 0 && head[8] == 'A' && head[9] == 'I' &&
           (head[10] == 1 || head[10] == 2);
}

// Follows links, unlike readRegularFile(), so a link to an AppImage counts as one. The 16 bytes it
// reads cover the 11 that the magic check needs.
bool isAppImageFile(const std::string& path) {
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return false; // a FIFO is never opened
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    char head[16] = {};
    ssize_t n = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n > 0 && hasAppImageMagic(std::string(head, size_t(n)));
}

QString fileBaseNameOf(const std::string& path) {
    QString name = uninstallText(lastComponentOf(path));
    // Requires the dot to be past the first character: "Viewer-1.2.AppImage" becomes "Viewer-1.2",
    // while ".viewer" keeps its whole name.
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot > 0) name.truncate(dot);
    return name;
}

// For display only: with home "/home/me", "/home/me/.cache" becomes "~/.cache". Paths outside home
// are shown in full.
QString shownFolder(const std::string& path, const std::string& home) {
    if (path == home) return QStringLiteral("~");
    if (lexicallyInside(path, home)) return QStringLiteral("~/") + uninstallText(path.substr(home.size() + 1));
    return uninstallText(path);
}

// The desktop-file id of an entry file: its path below an applications folder, else its name.
QString entryIdOf(const std::string& path) {
    const QString text = uninstallText(path);
    for (const QString& dir : AppIdentity::defaultApplicationDirs()) {
        // cleanPath drops a trailing slash, so exactly one is added, and the slash keeps
        // "/x/applications-old" from matching "/x/applications". The first folder that matches
        // decides the id.
        const QString prefix = QDir::cleanPath(dir) + u'/';
        if (text.startsWith(prefix)) return DesktopEntries::idForRelativePath(text.mid(prefix.size()));
    }
    return DesktopEntries::idForRelativePath(uninstallText(lastComponentOf(path)));
}

void addName(QStringList& names, const QString& name) {
    // Keeps the order of first insertion. The comparison is case-sensitive, so "Viewer" and
    // "viewer" both stay.
    if (!name.isEmpty() && !names.contains(name)) names.append(name);
}

// The names leftovers are matched by: Name, the id's last part, the program Exec runs.
void addEntryNames(UninstallTarget& target, const DesktopEntry& entry) {
    addName(target.names, entry.name);
    // "org.example.Viewer" gives "Viewer". Without a dot, lastIndexOf returns -1 and mid(0) keeps
    // the whole id.
    addName(target.names, entry.id.mid(entry.id.lastIndexOf(u'.') + 1));
    addName(target.names, entry.execBinary);
}

// Gives none for an entry that is a link, too large or not parseable. choose() passes a resolved
// path, so a linked entry still works there, while userEntriesRunning() passes over links in the
// folder.
std::optional<DesktopEntry> readEntry(const std::string& path) {
    const auto text = readRegularFile(path, kUninstallEntryLimit);
    if (!text) return std::nullopt;
    auto entry = DesktopEntries::parse(QByteArray::fromStdString(*text), entryIdOf(path), AppIdentity::messagesLocale());
    if (entry) entry->path = uninstallText(path);
    return entry;
}

// The user's own entries in $XDG_DATA_HOME/applications that run the AppImage at `appImage`.
std::vector<DesktopEntry> userEntriesRunning(const std::string& appImage) {
    std::vector<DesktopEntry> out;
    const std::string dir = (XdgDirs::dataHome() / "applications").string();
    std::error_code ec;
    // The error_code forms don't throw: a missing applications folder simply gives an empty list,
    // and an error midway ends the loop with what was found so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        if (!path.ends_with(".desktop")) continue;
        const auto entry = readEntry(path);
        if (!entry) continue;
        const std::string program = uninstallBytes(DesktopEntries::execProgram(entry->exec));
        // A bare program name can't be compared with a path, so such entries are passed over.
        if (!program.starts_with('/')) continue;
        // The caller passes a resolved AppImage path, so an Exec line that reaches it through a
        // link matches only after resolving.
        if (program == appImage || uninstallRealPath(program) == appImage) out.push_back(*entry);
    }
    // Directory order is arbitrary, and choose() takes the id, name, version and icon from the
    // first entry. Sorting by path makes that choice repeatable.
    std::sort(out.begin(), out.end(), [](const DesktopEntry& a, const DesktopEntry& b) { return a.path < b.path; });
    return out;
}

// The reason of a Trash failure ("… could not be moved to the Trash: <reason>.").
QString trashReasonOf(const std::string& error) {
    QString text = QString::fromUtf8(error.data(), qsizetype(error.size()));
    // "… could not be moved to the Trash: disk full." becomes "disk full", which resultText() puts
    // in brackets. Text without the marker is kept whole, apart from a final full stop.
    const QString marker = QStringLiteral("to the Trash: ");
    if (const qsizetype at = text.indexOf(marker); at >= 0) text = text.mid(at + marker.size());
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

// dpkg-query -S takes a pattern, so a path with these characters could match files of other
// packages.
bool hasGlobCharacters(const std::string& path) { return path.find_first_of("*?[\\") != std::string::npos; }

} // namespace

UninstallModel::UninstallModel(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    // An app that starts or stops can turn the verdict between running and allowed, so each change
    // of the list is judged anew.
    if (services_.apps)
        connect(services_.apps, &FrontAppWatcher::runningAppsChanged, this, [this] { refreshVerdict(); });
    // The home folder is judged once, here. While homeProblem_ is set, refreshVerdict() reports no
    // target as owned inside home. lstat and the realpath comparison also turn down a home that
    // is, or is reached through, a link.
    const std::string home = homePath();
    struct stat st {};
    if (home.empty() || home == "/") {
        homeProblem_ = QStringLiteral("Your home folder is “/”, so tocka doesn't remove apps here.");
    } else if (::lstat(home.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
               uninstallRealPath(home) != home) {
        homeProblem_ = QStringLiteral("Your home folder “%1” isn't a folder of your own, so tocka doesn't remove "
                                      "apps here.")
                           .arg(uninstallText(home));
    }
}

UninstallModel::~UninstallModel() = default;

std::string UninstallModel::homePath() const {
    // A home given in the services wins over the XDG one. Trailing slashes go because the path
    // checks add their own: "/home/me/" becomes "/home/me", while "/" stays as it is.
    std::string home = services_.home.empty() ? XdgDirs::home().lexically_normal().string() : services_.home;
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::vector<LeftoverFolder> UninstallModel::leftoverFolders() const {
    const std::string home = homePath();
    auto folderFor = [&](LeftoverLocation location) -> std::optional<std::string> {
        // A folder given in the services replaces the default for its location. Locations without
        // a case below give none and are left out of the result.
        if (const auto it = services_.folders.find(location); it != services_.folders.end()) return it->second;
        switch (location) {
        case LeftoverLocation::applicationSupport: return XdgDirs::dataHome().string();
        case LeftoverLocation::caches: return XdgDirs::cacheHome().string();
        case LeftoverLocation::preferences: return XdgDirs::configHome().string();
        case LeftoverLocation::containers: return home + "/.var/app";
        case LeftoverLocation::savedState: return XdgDirs::stateHome().string();
        case LeftoverLocation::launchAgents: return (XdgDirs::configHome() / "autostart").string();
        default: return std::nullopt;
        }
    };
    std::vector<LeftoverFolder> out;
    for (LeftoverLocation location : LeftoverLocations::allCases()) {
        auto path = folderFor(location);
        if (!path) continue;
        // lexically_normal keeps a trailing slash, and with one the comparison with the resolved
        // path below would fail for a perfectly ordinary folder.
        std::string folder = std::filesystem::path(*path).lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        LeftoverFolder f{location, folder, shownFolder(folder, home), {}};
        struct stat st {};
        const bool exists = ::lstat(folder.c_str(), &st) == 0;
        if (!exists && errno == ENOENT && lexicallyInside(folder, home)) continue; // nothing there: nothing to find
        // A folder that fails these checks stays in the list with its reason, so the user can be
        // told. The scan and the move both pass over entries whose skipped text is set.
        if (!exists || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || !lexicallyInside(folder, home) ||
            uninstallRealPath(folder) != folder)
            f.skipped = QStringLiteral("Not searched: %1 isn't a folder of yours inside your home.").arg(f.shown);
        out.push_back(std::move(f));
    }
    return out;
}

void UninstallModel::choose(const QString& path) {
    // Cleared here and not in reset(), because a finished move sets its result text and then calls
    // reset(), which must leave that text standing.
    status_.reset();
    reset();
    UninstallTarget target;
    const std::string given = uninstallBytes(QDir::cleanPath(path));
    const std::string resolved = uninstallRealPath(given);
    // A path that can't be resolved still becomes a target, in its cleaned form, so it gets a name
    // and a verdict too.
    target.path = resolved.empty() ? given : resolved;
    target.name = fileBaseNameOf(target.path);
    const std::string home = homePath();

    // An AppImage is recognised by its content, whatever its name, and is tried first. An entry is
    // recognised by its ".desktop" ending.
    if (!resolved.empty() && isAppImageFile(resolved)) {
        target.kind = AppFileKind::appImage;
        target.appImage = resolved;
        target.runsExecutable = resolved;
        addName(target.names, target.name);
        // Goes in before any entries, because trashItems() treats the first item as the app
        // itself.
        if (auto id = ownItemInside(resolved, home)) target.items.push_back({resolved, *id});
        for (const DesktopEntry& entry : userEntriesRunning(resolved)) {
            // Only the first entry supplies the id, name, version and icon. Every entry adds its
            // names for matching and, if it is the user's own, is moved along.
            if (!target.bundleID) {
                target.bundleID = entry.id;
                if (!entry.name.isEmpty()) target.name = entry.name;
                if (!entry.version.isEmpty()) target.version = entry.version;
                target.iconName = entry.icon;
            }
            addEntryNames(target, entry);
            const std::string entryPath = uninstallBytes(entry.path);
            if (auto id = ownItemInside(entryPath, home)) target.items.push_back({entryPath, *id});
        }
        // The items may hold only menu entries when the AppImage itself failed the ownership
        // check, so the first item has to be the AppImage.
        target.ownedInsideHome = !target.items.empty() && target.items.front().path == resolved;
    } else if (!resolved.empty() && resolved.ends_with(".desktop")) {
        if (auto entry = readEntry(resolved)) {
            target.kind = AppFileKind::desktopEntry;
            target.bundleID = entry->id;
            if (!entry->name.isEmpty()) target.name = entry->name;
            if (!entry->version.isEmpty()) target.version = entry->version;
            target.iconName = entry->icon;
            addEntryNames(target, *entry);
            const auto entryId = ownItemInside(resolved, home);
            target.ownedInsideHome = entryId.has_value();
            const std::string program = uninstallBytes(DesktopEntries::execProgram(entry->exec));
            if (program.starts_with('/')) {
                const std::string lexical = std::filesystem::path(program).lexically_normal().string();
                // Resolved for the verdict, and empty if the program is gone. appImage below keeps
                // the unresolved path instead, so that a link is moved and not its target.
                target.runsExecutable = uninstallRealPath(lexical);
                // The AppImage it runs moves along when it is the user's own inside home; a link
                // there moves as the link.
                if (auto id = ownItemInside(lexical, home); id && isAppImageFile(lexical)) {
                    target.appImage = lexical;
                    target.items.push_back({lexical, *id});
                }
            } else if (!program.empty()) {
                // A bare name is looked up on PATH. The result only feeds the verdict; a program
                // found this way is never added to the items.
                const QString found = QStandardPaths::findExecutable(uninstallText(program));
                if (!found.isEmpty()) target.runsExecutable = uninstallRealPath(uninstallBytes(found));
            }
            // Comes after the AppImage, if there is one. Should the AppImage fail to move,
            // trashItems() stops and the menu entry stays in place. Without an AppImage the entry
            // is the first item.
            if (entryId) target.items.push_back({resolved, *entryId});
        }
    }
    setTarget(std::move(target));
}

void UninstallModel::chooseEntry(const DesktopEntry& entry) {
    if (!entry.path.isEmpty()) choose(entry.path);
}

void UninstallModel::setTarget(UninstallTarget target) {
    target_ = std::move(target);
    // Has to run before the branches below, which act on the verdict for the new target.
    refreshVerdict();
    if (verdict_ == UninstallVerdict::systemApp) askPackageManager();
    if (verdict_ == UninstallVerdict::allowed || verdict_ == UninstallVerdict::running) {
        // The token and the paths are copied because the worker must not read members that the
        // model's thread may change.
        const std::uint64_t token = scanToken_;
        std::vector<std::string> paths;
        for (const UninstallItem& item : target_->items) paths.push_back(item.path);
        QPointer<UninstallModel> self(this);
        QThreadPool::globalInstance()->start([self, token, paths] {
            std::int64_t total = 0;
            for (const std::string& p : paths) total += FileWalk::measure(AT_FDCWD, p).allocated;
            QMetaObject::invokeMethod(self, [self, token, total] {
                // A different token means another app was chosen or this one was cleared, so the
                // size would belong to the wrong target.
                if (!self || self->scanToken_ != token) return;
                self->appSize_ = total;
                self->publish();
            }, Qt::QueuedConnection);
        });
        scanLeftovers();
    }
    publish();
}

// Combines two sources: apps with the target's id, and processes running its AppImage. The
// matching processes are those found either way. The result can be true with none in the list, for
// example when an app reports no pid, and then there is nothing to watch or quit.
bool UninstallModel::isRunning(std::vector<UserProcess>* matching) const {
    if (!target_) return false;
    bool running = false;
    QSet<qint64> windowPids;
    if (services_.apps && target_->bundleID)
        for (const AppInfo& app : services_.apps->runningApps())
            if (app.id.compare(*target_->bundleID, Qt::CaseInsensitive) == 0) {
                running = true;
                if (app.pid > 0) windowPids.insert(app.pid);
            }
    if (services_.processes) {
        const std::string& file = target_->appImage;
        for (const UserProcess& p : services_.processes()) {
            // The recorded appImage path may go through a link, so it is also compared after
            // resolving. Without an AppImage in the target, only window pids can match.
            const bool runsFile = !file.empty() && (p.exe == file || p.appImage == file ||
                                                    (!p.appImage.empty() && uninstallRealPath(p.appImage) == file));
            if (runsFile || windowPids.contains(p.pid)) {
                running = running || runsFile;
                if (matching) matching->push_back(p);
            }
        }
    }
    return running;
}

// Gathers the facts afresh on each call, so it can follow any event that may change them. It
// publishes only when the verdict differs; setTarget() therefore publishes by itself.
void UninstallModel::refreshVerdict() {
    if (!target_) return;
    std::vector<UserProcess> matching;
    UninstallFacts facts;
    facts.path = target_->path;
    facts.kind = target_->kind;
    if (target_->bundleID) facts.bundleID = target_->bundleID->toStdString();
    facts.ownBundleID = AppConfig::kBundleID;
    if (!services_.ownExecutable.empty()) facts.ownExecutable = services_.ownExecutable;
    facts.runsExecutable = target_->runsExecutable;
    facts.ownedInsideHome = target_->ownedInsideHome && homeProblem_.isEmpty();
    facts.isRunning = isRunning(&matching);
    const UninstallVerdict before = verdict_;
    verdict_ = UninstallSafety::verdict(facts);
    // The old watches belong to the previous set of processes. They are dropped and rebuilt from
    // the current one, so none piles up over repeated calls.
    exitWatches_.clear();
    if (verdict_ == UninstallVerdict::running) watchExits(matching);
    if (before != verdict_) publish();
}

void UninstallModel::watchExits(const std::vector<UserProcess>& processes) {
    for (const UserProcess& p : processes) {
        QPointer<UninstallModel> self(this);
        // The call is queued because refreshVerdict() destroys the watches, including the one
        // whose callback is running. Queuing lets that callback return first.
        exitWatches_.push_back(std::make_unique<ProcessExitWatch>(p.pid, [self] {
            if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->refreshVerdict(); }, Qt::QueuedConnection);
        }));
    }
}

void UninstallModel::askPackageManager() {
    if (!target_) return;
    const std::string& path = target_->path;
    const QString id = target_->bundleID.value_or(QString());
    const QString none = QStringLiteral("Only an administrator can remove it, with the tool that installed it.");
    // Sets the advice to the given command, or to the fallback when no command could be formed. It
    // doesn't publish; the callers see to that.
    auto say = [this](const std::optional<std::string>& command, const QString& fallback) {
        advice_ = command ? QStringLiteral("To remove it, run “%1” in a terminal.").arg(QString::fromStdString(*command))
                          : fallback;
    };
    if (path.find("/flatpak/exports/share/applications/") != std::string::npos) {
        say(UninstallAdvice::flatpakUninstall(id.toStdString(), lexicallyInside(path, homePath())), none);
        return;
    }
    if (path.starts_with("/var/lib/snapd/desktop/applications/") || path.starts_with("/snap/")) {
        // The snap's name is the part of the id before the first underscore: "notes_editor" gives
        // "notes".
        say(UninstallAdvice::snapRemove(id.section(u'_', 0, 0).toStdString()), none);
        return;
    }
    if (hasGlobCharacters(path) || !path.starts_with('/')) {
        advice_ = none;
        return;
    }
    // Asks dpkg which package owns the file: fixed arguments, no shell, at most 2 s.
    auto* process = new QProcess(this);
    // Remembered so that reset() can stop a query about an app no longer shown.
    dpkg_ = process;
    // Starts empty, so nothing is inherited from tocka's own environment. The C locale keeps the
    // output in the one form the parser has to read.
    QProcessEnvironment env;
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    process->setProcessEnvironment(env);
    process->setProgram(uninstallText(services_.dpkgQuery));
    process->setArguments({QStringLiteral("-S"), uninstallText(path)});
    const std::uint64_t token = scanToken_;
    // A child of the process, so it goes away with it and can't fire afterwards. Killing the
    // process makes it finish abnormally, which leads to the general advice below.
    auto* deadline = new QTimer(process);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, process, [process] { process->kill(); });
    connect(process, &QProcess::finished, this, [this, process, token, none, say](int code, QProcess::ExitStatus st) {
        process->deleteLater();
        // The process is released before this check, so a query that has been overtaken still gets
        // cleaned up.
        if (token != scanToken_) return;
        std::optional<std::string> command;
        if (st == QProcess::NormalExit && code == 0)
            if (auto package = UninstallAdvice::packageFromDpkgQuery(process->readAllStandardOutput().left(4096).toStdString()))
                command = UninstallAdvice::aptRemove(*package);
        say(command, none);
        publish();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, token, none](QProcess::ProcessError error) {
        // After a failed start no finished signal follows, so the cleanup has to happen here.
        // Other errors, such as the kill at the deadline, do reach the finished handler and are
        // left to it.
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        if (token != scanToken_) return;
        advice_ = none;
        publish();
    });
    process->start(QIODevice::ReadOnly);
    deadline->start(kDpkgQueryDeadlineMs);
}

void UninstallModel::scanLeftovers() {
    // Does nothing if a scan is under way or has already found something.
    if (!target_ || !leftovers_.empty() || scanning_) return;
    // Matching needs an id. An AppImage that no menu entry runs has none, so no leftovers are
    // looked for.
    if (!target_->bundleID || target_->bundleID->isEmpty()) return;
    const std::vector<LeftoverFolder> folders = leftoverFolders();
    skipped_.clear();
    for (const LeftoverFolder& f : folders)
        if (!f.skipped.isEmpty()) skipped_.append(f.skipped);
    scanning_ = true;
    const std::uint64_t token = scanToken_;
    const std::string id = target_->bundleID->toStdString();
    std::vector<std::string> names;
    for (const QString& n : target_->names) names.push_back(uninstallBytes(n));
    QPointer<UninstallModel> self(this);
    QThreadPool::globalInstance()->start([self, token, id, names, folders] {
        std::map<LeftoverLocation, std::vector<std::string>> listing;
        // The pointers refer to the task's own copy of the folders, which lives as long as the
        // map.
        std::map<LeftoverLocation, const LeftoverFolder*> byLocation;
        for (const LeftoverFolder& f : folders) {
            if (!f.skipped.isEmpty()) continue;
            byLocation[f.location] = &f;
            auto& list = listing[f.location];
            std::error_code ec;
            for (std::filesystem::directory_iterator it(f.path, ec), end; !ec && it != end; it.increment(ec))
                list.push_back(it->path().filename().string());
        }
        std::vector<LeftoverItem> items;
        for (const LeftoverCandidate& c : LeftoverMatcher::candidates(id, names, listing)) {
            const LeftoverFolder& f = *byLocation.at(c.location);
            const std::string path = f.path + "/" + c.name;
            if (!LeftoverSafety::isSafeInFolder(path, f.path)) continue;
            // A location folder is never a leftover of another location.
            if (std::any_of(folders.begin(), folders.end(), [&](const LeftoverFolder& o) { return o.path == path; }))
                continue;
            struct stat folderStat {};
            struct stat st {};
            if (::lstat(f.path.c_str(), &folderStat) != 0 || ::lstat(path.c_str(), &st) != 0) continue;
            // Only the user's own, on the folder's file system (a mount point is never offered).
            if (st.st_uid != ::getuid() || st.st_dev != folderStat.st_dev) continue;
            LeftoverItem item;
            item.path = path;
            item.folder = f.shown;
            item.candidate = c;
            // Recorded at scan time and handed to the move later, so that a different item put at
            // the same path can be noticed.
            item.identity = identityOfStat(st);
            item.size = FileWalk::measure(AT_FDCWD, path).allocated;
            // Only exact matches start out ticked; less certain ones wait for the user to tick
            // them.
            item.selected = c.confidence == LeftoverConfidence::exact;
            items.push_back(std::move(item));
        }
        QMetaObject::invokeMethod(self, [self, token, items = std::move(items)]() mutable {
            // Returns without touching scanning_, since reset() has already cleared it and by now
            // it may stand for a newer scan.
            if (!self || self->scanToken_ != token) return;
            self->leftovers_ = std::move(items);
            self->scanning_ = false;
            self->publish();
        }, Qt::QueuedConnection);
    });
}

// Leaves status_, working_ and verdict_ alone. The verdict keeps its last value until
// refreshVerdict() runs with a target again.
void UninstallModel::reset() {
    target_.reset();
    leftovers_.clear();
    skipped_.clear();
    appSize_.reset();
    advice_.clear();
    scanning_ = false;
    // Invalidates the answers still on their way. A worker already running isn't stopped; its
    // result is dropped on arrival.
    ++scanToken_;
    exitWatches_.clear();
    if (dpkg_) dpkg_->kill();
    publish();
}

bool UninstallModel::startMove() {
    if (!target_ || working_) return false;
    // The app may have been started since the last verdict, so it is judged again right before the
    // move. Anything but allowed, running included, refuses.
    refreshVerdict();
    if (verdict_ != UninstallVerdict::allowed) return false;
    working_ = true;
    std::vector<LeftoverItem> ticked;
    // The worker gets copies, so ticks changed during the move have no effect on it.
    for (const LeftoverItem& item : leftovers_)
        if (item.selected) ticked.push_back(item);
    const QString name = target_->name;
    const std::vector<UninstallItem> appItems = target_->items;
    // Checked anew and not taken from the scan, because a folder may since have been replaced by a
    // link or changed owner.
    const std::vector<LeftoverFolder> folders = leftoverFolders();
    const std::string home = homePath();
    QPointer<UninstallModel> self(this);
    QThreadPool::globalInstance()->start([self, name, appItems, ticked, folders, home] {
        MoveResult result = trashItems(home, appItems, ticked, folders);
        QMetaObject::invokeMethod(self, [self, name, result] {
            if (!self) return;
            self->working_ = false;
            self->status_ = resultText(name, result);
            // After a failure the target and ticks stay, so the user can try again. After success
            // the app is gone and the pane goes back to empty.
            if (result.appError.isEmpty()) self->reset();
            self->publish();
        }, Qt::QueuedConnection);
    });
    publish();
    return true;
}

// Runs on a worker thread, so it works from its arguments alone. The app's items go first and the
// leftovers only once the first of them has moved.
UninstallModel::MoveResult UninstallModel::trashItems(const std::string& home, const std::vector<UninstallItem>& appItems,
                                                      const std::vector<LeftoverItem>& leftovers,
                                                      const std::vector<LeftoverFolder>& folders) {
    MoveResult result;
    if (appItems.empty()) {
        result.appError = QStringLiteral("nothing of it is yours to move");
        return result;
    }
    for (size_t i = 0; i < appItems.size(); ++i) {
        const UninstallItem& item = appItems[i];
        const Trash::Result moved = Trash::moveScannedToTrash(home, item.path, item.identity);
        if (moved.ok()) continue;
        // A failure of the first item ends the move before anything was touched, which is what
        // lets resultText() say that nothing was moved. Later failures are collected and the rest
        // goes on.
        if (i == 0) {
            result.appError = moved.changed ? QStringLiteral("it changed since it was chosen")
                                            : trashReasonOf(moved.error);
            return result;
        }
        result.notMoved.append(uninstallText(lastComponentOf(item.path)));
    }
    for (const LeftoverItem& item : leftovers) {
        // Looks the folder up by the leftover's location and takes only one that passed the
        // checks. A leftover whose folder no longer qualifies is reported as not moved.
        const auto folder = std::find_if(folders.begin(), folders.end(), [&](const LeftoverFolder& f) {
            return f.location == item.candidate.location && f.skipped.isEmpty();
        });
        const bool safe = folder != folders.end() && LeftoverSafety::isSafeInFolder(item.path, folder->path);
        if (safe && Trash::moveScannedToTrash(home, item.path, item.identity).ok()) {
            ++result.moved;
        } else {
            result.notMoved.append(uninstallText(item.candidate.name));
        }
    }
    return result;
}

QString UninstallModel::resultText(const QString& name, const MoveResult& result) {
    if (!result.appError.isEmpty())
        return QStringLiteral("tocka couldn't move “%1” to the Trash (%2). Nothing was moved.").arg(name, result.appError);
    QString text = QStringLiteral("Moved “%1” to the Trash").arg(name);
    // Counts leftovers only, not the app's own items: 1 gives "with 1 leftover item", 2 gives
    // "with 2 leftover items", and 0 adds nothing.
    if (result.moved > 0)
        text += QStringLiteral(" with %1 leftover item%2").arg(result.moved).arg(result.moved == 1 ? "" : "s");
    text += u'.';
    if (!result.notMoved.isEmpty()) text += QStringLiteral(" Couldn't move: ") + result.notMoved.join(QStringLiteral(", ")) + u'.';
    return text;
}

// Collects the processes at the moment of the call. The start time goes along with each pid
// because the system reuses pids. The verdict isn't changed here; the exit watches bring that
// about.
void UninstallModel::quitRunningApp() {
    if (!target_ || !services_.quitter) return;
    std::vector<UserProcess> matching;
    isRunning(&matching);
    for (const UserProcess& p : matching) services_.quitter->quit(p.pid, p.startTime);
}

void UninstallModel::setSelected(size_t index, bool selected) {
    // An index left over from a longer list is ignored. An unchanged tick publishes nothing, so a
    // view that writes back the value it was given causes no further refresh.
    if (index >= leftovers_.size() || leftovers_[index].selected == selected) return;
    leftovers_[index].selected = selected;
    publish();
}

void UninstallModel::setAllSelected(bool selected) {
    bool any = false;
    for (LeftoverItem& item : leftovers_) {
        // Compared before the assignment below overwrites the old value. However many ticks
        // change, the views are told once.
        any = any || item.selected != selected;
        item.selected = selected;
    }
    if (any) publish();
}

// Adds up the ticked leftovers' allocated sizes; the app's own size is kept apart in appSize_.
std::int64_t UninstallModel::selectedSize() const {
    std::int64_t total = 0;
    for (const LeftoverItem& item : leftovers_)
        if (item.selected) total += item.size;
    return total;
}

int UninstallModel::selectedCount() const {
    return int(std::count_if(leftovers_.begin(), leftovers_.end(), [](const LeftoverItem& i) { return i.selected; }));
}

void UninstallModel::publish() { emit changed(); }

} // namespace tocka
