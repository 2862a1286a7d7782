/*
 * Turns what can be read of a window or process into the identity of an installed app. The readers
 * collect clues from X properties and /proc, resolve fetches the current index under the lock, and
 * match picks an entry or falls back to a name from the clues. The index is cached together with a
 * fingerprint of the folders it came from and is scanned again when that differs, so both may only
 * be touched with lock_ held.
 */
#include "platform/linux/app_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "platform/linux/x11_connection.h"

namespace tocka {

namespace {

// A variable that is set but empty counts as unset.
QString envOr(const char* name, const QString& fallback) {
    const QString v = QString::fromLocal8Bit(qgetenv(name));
    return v.isEmpty() ? fallback : v;
}

// Reads a small /proc file whole; empty when unreadable.
QByteArray readSmall(const QString& path, qint64 limit = 1 << 16) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Content beyond the limit is cut off without notice.
    return f.read(limit);
}

// The first entry satisfying `test`, preferring entries that show in menus.
const DesktopEntry* pick(const DesktopEntryIndex& index, const std::function<bool(const DesktopEntry&)>& test) {
    const DesktopEntry* hiddenMatch = nullptr;
    for (const DesktopEntry& e : index.entries()) {
        if (!test(e)) continue;
        if (!e.hidden && !e.noDisplay) return &e;
        // Only the first hidden match is remembered, and the search goes on because a visible
        // entry further down still wins. The pointer returned leads into the index.
        if (!hiddenMatch) hiddenMatch = &e;
    }
    return hiddenMatch;
}

QString localHostName() {
    // The buffer is zeroed and its last byte is withheld from gethostname, so the text stays
    // terminated even when the name fills it.
    char buf[HOST_NAME_MAX + 1] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return {};
    return QString::fromLocal8Bit(buf);
}

} // namespace

QStringList AppIdentity::defaultApplicationDirs() {
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    QString dataHome = envOr("XDG_DATA_HOME", {});
    // Covers an unset variable as well as a relative path, since neither starts with a slash.
    if (!dataHome.startsWith(u'/')) dataHome = home + QStringLiteral("/.local/share");
    QStringList dirs{dataHome + QStringLiteral("/applications")};
    const QString dataDirs = envOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share/:/usr/share/"));
    for (QString d : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (!d.startsWith(u'/')) continue; // relative entries are invalid
        while (d.size() > 1 && d.endsWith(u'/')) d.chop(1);
        const QString apps = d + QStringLiteral("/applications");
        // With the trailing slashes gone, "/usr/share" and "/usr/share/" give the same folder,
        // which keeps its first place in the order.
        if (!dirs.contains(apps)) dirs.append(apps);
    }
    return dirs;
}

QString AppIdentity::messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString v = QString::fromLocal8Bit(qgetenv(name));
        if (!v.isEmpty()) return v;
    }
    return QStringLiteral("C");
}

AppIdentity::AppIdentity(QStringList applicationDirs, QString locale)
    : dirs_(std::move(applicationDirs)), locale_(std::move(locale)) {}

AppIdentity::Fingerprint AppIdentity::fingerprintOf(const QStringList& applicationDirs) {
    Fingerprint out;
    // A missing folder gets -1 rather than being left out, so its later appearance counts as a
    // change.
    auto stamp = [](const QString& path) -> qint64 {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
        return static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    };
    for (const QString& dir : applicationDirs) {
        out.emplace_back(dir, stamp(dir));
        if (out.back().second < 0) continue;
        // Subfolders are stamped too, because a file added in one changes the mtime of that
        // subfolder and not of its parents.
        QDirIterator it(dir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString sub = it.next();
            out.emplace_back(sub, stamp(sub));
        }
    }
    return out;
}

bool AppIdentity::stillCurrent(const Fingerprint& fingerprint) {
    // The stamp must be computed exactly as in fingerprintOf, or the index would be read anew on
    // each call. New subfolders need no search here: creating one changes the mtime of its parent,
    // which is in the list.
    for (const auto& [path, mtime] : fingerprint) {
        struct stat st {};
        const qint64 now = ::stat(QFile::encodeName(path).constData(), &st) != 0
                               ? -1
                               : static_cast<qint64>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        if (now != mtime) return false;
    }
    return true;
}

const DesktopEntryIndex& AppIdentity::currentIndex() {
    if (!loaded_ || !stillCurrent(fingerprint_)) {
        // The fingerprint is taken before reading, so a change made during the read shows up
        // as a difference next time.
        fingerprint_ = fingerprintOf(dirs_);
        index_ = DesktopEntryIndex::scan(dirs_, locale_);
        loaded_ = true;
    }
    return index_;
}

std::optional<AppInfo> AppIdentity::resolve(const AppClues& clues) {
    std::lock_guard guard(lock_);
    return match(currentIndex(), clues);
}

// Hands out a copy, because a pointer into the index would not survive the next rescan once the
// lock is released.
std::optional<DesktopEntry> AppIdentity::entry(const QString& id) {
    std::lock_guard guard(lock_);
    const DesktopEntry* e = currentIndex().find(id);
    return e ? std::optional<DesktopEntry>(*e) : std::nullopt;
}

std::vector<DesktopEntry> AppIdentity::installedApps() {
    std::lock_guard guard(lock_);
    return currentIndex().shownApplications();
}

std::optional<AppInfo> AppIdentity::match(const DesktopEntryIndex& index, const AppClues& clues) {
    const DesktopEntry* found = nullptr;
    if (!clues.gtkApplicationId.isEmpty()) found = index.find(clues.gtkApplicationId);
    // From here on `found` turns the remaining steps into no-ops, so the order of the loops is the
    // order of trust in the clues. This comparison is exact, including case; the next loop is the
    // lenient one.
    for (const QString& wm : {clues.wmClass, clues.wmInstance}) {
        if (found || wm.isEmpty()) continue;
        found = pick(index, [&](const DesktopEntry& e) { return e.startupWMClass == wm; });
    }
    for (const QString& wm : {clues.wmClass, clues.wmInstance}) {
        if (found || wm.isEmpty()) continue;
        found = pick(index, [&](const DesktopEntry& e) {
            return e.id.compare(wm, Qt::CaseInsensitive) == 0 || e.fileBaseName.compare(wm, Qt::CaseInsensitive) == 0;
        });
    }
    for (const QString& id : clues.packageIds) {
        if (found) break;
        found = index.find(id);
    }
    // The weakest clue comes last, as several entries may run the same program.
    for (const QString& program : clues.programNames) {
        if (found || program.isEmpty()) continue;
        found = pick(index, [&](const DesktopEntry& e) { return e.execBinary == program; });
    }

    AppInfo info;
    info.pid = clues.pid;
    // Example: without a matching entry, an empty class and the instance "xterm" give "xterm" as
    // both id and name.
    const QString fallback = !clues.wmClass.isEmpty()      ? clues.wmClass
                             : !clues.wmInstance.isEmpty() ? clues.wmInstance
                             : !clues.programNames.isEmpty() ? clues.programNames.front()
                                                             : QString();
    if (found) {
        info.id = found->id;
        info.name = !found->name.isEmpty() ? found->name : !fallback.isEmpty() ? fallback : found->id;
        info.iconName = found->icon;
        return info;
    }
    // A GTK application id or package id that matched no entry is not used as a name, so such
    // clues alone end here.
    if (fallback.isEmpty()) return std::nullopt;
    info.id = fallback;
    info.name = fallback;
    return info;
}

QStringList AppIdentity::packageIdsFromCgroup(const QString& cgroupText) {
    // The greedy group gives up only the last number: "app-flatpak-org.example.App-2-77.scope"
    // yields "org.example.App-2".
    static const QRegularExpression flatpak(QStringLiteral("^app-flatpak-(.+)-[0-9]+\\.scope$"));
    // Neither name may contain a dot, and the fixed shape of the UUID tells its dashes from those
    // of the app name. "snap.foo.bar-baz-<uuid>.scope" yields "foo_bar-baz".
    static const QRegularExpression snap(QStringLiteral(
        "^snap\\.([a-z0-9][a-z0-9-]*)\\.([A-Za-z0-9][A-Za-z0-9-]*)[.-]"
        "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.scope$"));
    QStringList ids;
    for (const QString& line : cgroupText.split(u'\n', Qt::SkipEmptyParts)) {
        // "hierarchy:controllers:/path"
        const qsizetype second = line.indexOf(u':', line.indexOf(u':') + 1);
        // In "0::/a/b.scope" the second colon is at index 2 and the path starts at 3. Only the
        // first two colons separate fields, so later ones stay in the path.
        if (second < 0) continue;
        for (const QString& part : line.mid(second + 1).split(u'/', Qt::SkipEmptyParts)) {
            QString id;
            if (auto m = flatpak.match(part); m.hasMatch()) id = m.captured(1);
            else if (auto s = snap.match(part); s.hasMatch()) id = s.captured(1) + u'_' + s.captured(2);
            if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
        }
    }
    return ids;
}

AppClues AppIdentity::processClues(qint64 pid, const QString& procRoot) {
    AppClues clues;
    if (pid <= 0) return clues;
    clues.pid = pid;
    const QString base = procRoot + u'/' + QString::number(pid) + u'/';

    char target[PATH_MAX];
    // readlink adds no terminator, so the text is built from the returned length. A link that
    // cannot be read gives -1 and leaves the name to the sources below.
    const ssize_t n = ::readlink(QFile::encodeName(base + QStringLiteral("exe")).constData(), target, sizeof target - 1);
    if (n > 0) {
        QString exe = QFile::decodeName(QByteArray(target, static_cast<qsizetype>(n)));
        // The suffix " (deleted)" is 10 characters long, counting its leading space.
        if (exe.endsWith(u" (deleted)")) exe.chop(10); // replaced by an update while running
        if (!DesktopEntries::fileNameOf(exe).isEmpty()) clues.programNames.append(DesktopEntries::fileNameOf(exe));
    }
    const QByteArray cmdline = readSmall(base + QStringLiteral("cmdline"));
    if (!cmdline.isEmpty()) {
        // argv[0]; a program that rewrote its command line into one text keeps only the path.
        QString argv0 = QString::fromLocal8Bit(cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0')));
        if (const qsizetype space = argv0.indexOf(u' '); space >= 0) argv0.truncate(space);
        const QString name = DesktopEntries::fileNameOf(argv0);
        // Placed after the executable's name, so match tries that one first.
        if (!name.isEmpty() && !clues.programNames.contains(name)) clues.programNames.append(name);
    }
    // The kernel cuts comm to 15 characters, which could miss the program name of an entry, so it
    // serves only when exe and cmdline gave nothing. trimmed removes its newline.
    if (clues.programNames.isEmpty()) {
        const QString comm = QString::fromLocal8Bit(readSmall(base + QStringLiteral("comm"))).trimmed();
        if (!comm.isEmpty()) clues.programNames.append(comm);
    }

    clues.packageIds = packageIdsFromCgroup(QString::fromUtf8(readSmall(base + QStringLiteral("cgroup"))));
    // An environment can be far larger than the other files, hence the limit of 1 MiB instead of
    // 64 KiB.
    for (const QByteArray& var : readSmall(base + QStringLiteral("environ"), 1 << 20).split('\0')) {
        if (!var.startsWith("FLATPAK_ID=")) continue;
        // 11 is the length of "FLATPAK_ID=".
        const QString id = QString::fromUtf8(var.mid(11));
        if (!id.isEmpty() && !clues.packageIds.contains(id)) clues.packageIds.append(id);
    }
    return clues;
}

AppClues AppIdentity::windowClues(X11Connection& x, quint32 window) {
    x.internAtoms({"_GTK_APPLICATION_ID", "WM_CLASS", "_NET_WM_PID", "WM_CLIENT_MACHINE", "UTF8_STRING"});
    AppClues clues;
    // _NET_WM_PID only means a local process when the client runs on this machine.
    if (auto pid = x.cardinal(window, "_NET_WM_PID"); pid && *pid > 0) {
        const auto machine = x.string(window, "WM_CLIENT_MACHINE");
        // A window that names no machine is taken as local. The assignment replaces the whole of
        // `clues`, so it has to come before the window's own fields are filled in below.
        if (!machine || *machine == localHostName()) clues = processClues(static_cast<qint64>(*pid));
    }
    clues.gtkApplicationId = x.string(window, "_GTK_APPLICATION_ID").value_or(QString());
    if (auto wmClass = x.stringList(window, "WM_CLASS")) {
        // A property with a single text fills only the instance; match and its fallback cope with
        // an empty class.
        if (wmClass->size() > 0) clues.wmInstance = wmClass->at(0);
        if (wmClass->size() > 1) clues.wmClass = wmClass->at(1);
    }
    return clues;
}

std::optional<AppInfo> AppIdentity::forWindow(X11Connection& x, quint32 window) {
    // 0 is X11's None, which _NET_ACTIVE_WINDOW may hold when no window is active.
    if (window == 0) return std::nullopt;
    return resolve(windowClues(x, window));
}

std::optional<AppInfo> AppIdentity::forActiveWindow(X11Connection& x) {
    const auto active = x.windowProperty(x.root(), "_NET_ACTIVE_WINDOW");
    if (!active) return std::nullopt;
    return forWindow(x, *active);
}

std::optional<AppInfo> AppIdentity::forProcess(qint64 pid) {
    if (pid <= 0) return std::nullopt;
    return resolve(processClues(pid));
}

} // namespace tocka
