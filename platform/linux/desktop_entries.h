#pragma once
// Desktop entries (the .desktop files of installed apps) and an index over the applications
// folders of the XDG data directories. Pure except for reading the folders.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tocka {

struct DesktopEntry {
    QString id;             // desktop-file id: "org.mozilla.firefox", "kde4-kate"
    QString fileBaseName;   // the file's name without ".desktop": "org.mozilla.firefox", "kate"
    QString name;           // Name, localized for the locale the index was built for
    QString icon;           // Icon: a theme icon name or an absolute file path
    QString startupWMClass; // StartupWMClass
    QString execBinary;     // file name of the program Exec runs ("firefox-esr"); empty when none
    QString exec;           // Exec, string escapes undone (quoting and field codes kept)
    QString version;        // X-AppImage-Version; empty when none
    QString path;           // the file it was read from; empty when not read from a file
    bool hidden = false;    // Hidden=true
    bool noDisplay = false; // NoDisplay=true

    bool operator==(const DesktopEntry&) const = default;
};

namespace DesktopEntries {

// Parses the [Desktop Entry] group of one file. None when the group is missing or the entry is
// not of Type=Application. `locale` is a POSIX locale name ("de_CH.UTF-8@euro", or "C").
std::optional<DesktopEntry> parse(const QByteArray& text, const QString& id, const QString& locale);
// The desktop-file id of a file at `relativePath` inside an applications folder: the path
// without ".desktop", with "/" turned into "-" ("kde4/kate.desktop" -> "kde4-kate").
QString idForRelativePath(const QString& relativePath);
// What follows the last "/" of a path ("/usr/bin/gimp" -> "gimp"); the whole text without one.
QString fileNameOf(const QString& path);
// The file name of the program an Exec line runs, after the string escapes and the quoting of
// Exec values are undone; a leading "env" and its NAME=value settings are skipped.
QString execBinary(const QString& execValue);
// The program an Exec line runs as written there ("/home/u/Apps/Example.AppImage", "gimp"),
// after the same unquoting and skipping of "env"; empty when none.
QString execProgram(const QString& execValue);

} // namespace DesktopEntries

class DesktopEntryIndex {
public:
    // Reads every .desktop file under the folders, subfolders included. For an id found in more
    // than one folder, the earliest folder wins. Entries are kept in folder order, then by path.
    static DesktopEntryIndex scan(const QStringList& applicationDirs, const QString& locale);
    static DesktopEntryIndex fromEntries(std::vector<DesktopEntry> entries);

    const std::vector<DesktopEntry>& entries() const { return entries_; }
    const DesktopEntry* find(const QString& id) const;
    // The installed applications a user picks from: the entries that show in menus (neither
    // Hidden nor NoDisplay), in index order. An id hidden by an earlier folder stays hidden.
    std::vector<DesktopEntry> shownApplications() const;

private:
    std::vector<DesktopEntry> entries_;
    QHash<QString, size_t> byId_;
};

} // namespace tocka
