/*
 * Turns .desktop files into DesktopEntry records and looks them up by id. scan() walks the folders
 * in order of precedence, derives an id from each relative path and hands the text to parse(),
 * which first collects the raw values of one group and then picks the locale and undoes the
 * escapes. fromEntries() builds the lookup, which stores positions in entries_, so that vector
 * must keep its order afterwards. Files that cannot be opened or do not describe an application
 * are left out without an error.
 */
#include "platform/linux/desktop_entries.h"

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

namespace tocka {

namespace {

// Undoes the escapes of string values: \s \n \t \r \\ (an unknown escape stays as written).
QString unescapeString(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        // Both characters are consumed in one step, so an escaped backslash cannot start another
        // escape: \\s becomes a backslash and an s, not a backslash and a space.
        const QChar n = value[++i];
        switch (n.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        default:
            out.append(u'\\');
            out.append(n);
        }
    }
    return out;
}

// The locale keys to try for a localized value, best first, after the desktop entry rules:
// lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang.
QStringList localeCandidates(const QString& locale) {
    QString rest = locale;
    QString modifier;
    // The parts are cut from the right: de_CH.UTF-8@euro loses euro, then UTF-8, then splits into
    // de and CH, which gives de_CH@euro, de_CH, de@euro, de.
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0) rest.truncate(dot);
    QString lang = rest;
    QString country;
    if (const qsizetype us = rest.indexOf(u'_'); us >= 0) {
        lang = rest.left(us);
        country = rest.mid(us + 1);
    }
    // With no candidates the caller falls back to the value without a locale.
    if (lang.isEmpty() || lang == u"C" || lang == u"POSIX") return {};
    QStringList out;
    if (!country.isEmpty() && !modifier.isEmpty()) out << lang + u'_' + country + u'@' + modifier;
    if (!country.isEmpty()) out << lang + u'_' + country;
    if (!modifier.isEmpty()) out << lang + u'@' + modifier;
    out << lang;
    return out;
}

// Splits an Exec value (string escapes already undone) into arguments: double quotes group,
// and inside them a backslash escapes ", `, $ and itself.
QStringList splitExec(const QString& exec) {
    QStringList args;
    QString current;
    // Kept apart from current being empty, so that "" yields an empty argument while a run of
    // spaces yields none.
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                // A closing quote does not end the argument: "a b"c is the single argument a bc.
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                current.append(exec[++i]);
            } else {
                current.append(c);
            }
        } else if (c == u'"') {
            quoted = true;
            inArg = true;
        } else if (c == u' ' || c == u'\t') {
            if (inArg) args.append(current);
            current.clear();
            inArg = false;
        } else {
            current.append(c);
            inArg = true;
        }
    }
    // Also keeps the last argument when its closing quote is missing.
    if (inArg) args.append(current);
    return args;
}

} // namespace

namespace DesktopEntries {

QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

std::optional<DesktopEntry> parse(const QByteArray& text, const QString& id, const QString& locale) {
    // Group 1 is the key and group 2 the optional locale, so Name[de] gives Name and de.
    static const QRegularExpression keyPattern(QStringLiteral("^([A-Za-z0-9-]+)(?:\\[([^\\]]+)\\])?$"));
    QHash<QString, QString> plain;                  // key -> raw value
    QHash<QString, QHash<QString, QString>> local; // key -> locale -> raw value
    bool inGroup = false;
    bool sawGroup = false;
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray& rawLine : lines) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            if (inGroup) break; // the group ended
            inGroup = line == u"[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup) continue;
        // The first "=" splits the line, so an Exec value may contain more of them; a line without
        // one, or with nothing before it, is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QRegularExpressionMatch m = keyPattern.match(line.left(eq).trimmed());
        if (!m.hasMatch()) continue;
        const QString value = line.mid(eq + 1).trimmed();
        if (m.capturedLength(2) > 0) {
            local[m.captured(1)].insert(m.captured(2), value);
        } else if (!plain.contains(m.captured(1))) {
            plain.insert(m.captured(1), value); // the first of duplicate keys counts
        }
    }
    // Checked after the loop because Type may stand anywhere in the group.
    if (!sawGroup || plain.value(QStringLiteral("Type")) != u"Application") return std::nullopt;

    auto localized = [&](const QString& key) {
        const auto it = local.constFind(key);
        if (it != local.constEnd())
            for (const QString& candidate : localeCandidates(locale))
                if (auto v = it->constFind(candidate); v != it->constEnd()) return unescapeString(*v);
        return unescapeString(plain.value(key));
    };
    auto flag = [&](const QString& key) { return plain.value(key) == u"true"; };

    DesktopEntry e;
    e.id = id;
    // A default for text that did not come from a folder; scan() replaces it, since the two differ
    // in subfolders: kde4/kate.desktop has the id kde4-kate and the base name kate.
    e.fileBaseName = id;
    e.name = localized(QStringLiteral("Name"));
    e.icon = localized(QStringLiteral("Icon"));
    e.startupWMClass = unescapeString(plain.value(QStringLiteral("StartupWMClass")));
    e.exec = unescapeString(plain.value(QStringLiteral("Exec")));
    // execBinary() undoes only the quoting, so it has to be given the value with its string
    // escapes already undone.
    e.execBinary = execBinary(e.exec);
    e.version = unescapeString(plain.value(QStringLiteral("X-AppImage-Version")));
    e.hidden = flag(QStringLiteral("Hidden"));
    e.noDisplay = flag(QStringLiteral("NoDisplay"));
    return e;
}

QString idForRelativePath(const QString& relativePath) {
    QString id = relativePath;
    if (id.endsWith(u".desktop")) id.chop(8);
    id.replace(u'/', u'-');
    return id;
}

QString execBinary(const QString& execValue) { return fileNameOf(execProgram(execValue)); }

QString execProgram(const QString& execValue) {
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    const QStringList args = splitExec(execValue);
    qsizetype i = 0;
    // Compared by file name, so /usr/bin/env counts too: "env A=1 /usr/bin/gimp %U" gives
    // /usr/bin/gimp.
    if (i < args.size() && fileNameOf(args[i]) == u"env") {
        ++i;
        while (i < args.size() && assignment.match(args[i]).hasMatch()) ++i;
    }
    return i < args.size() ? args[i] : QString();
}

} // namespace DesktopEntries

DesktopEntryIndex DesktopEntryIndex::scan(const QStringList& applicationDirs, const QString& locale) {
    std::vector<DesktopEntry> entries;
    QSet<QString> seen;
    for (const QString& dir : applicationDirs) {
        const QDir root(dir);
        if (!root.exists()) continue;
        QStringList relative;
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) relative.append(root.relativeFilePath(it.next()));
        // The iterator promises no order. Sorting keeps the index stable and settles which file
        // wins when two in one folder share an id: a-b.desktop sorts before a/b.desktop, and both
        // are a-b.
        relative.sort();
        for (const QString& rel : relative) {
            const QString id = DesktopEntries::idForRelativePath(rel);
            if (seen.contains(id)) continue; // an earlier folder has it
            QFile file(root.filePath(rel));
            // A file that cannot be opened does not claim its id, so a later folder may still
            // supply it.
            if (!file.open(QIODevice::ReadOnly)) continue;
            // An earlier folder's entry shadows later ones even when it is not an app.
            seen.insert(id);
            // Reads at most 1 MiB (1 << 20 bytes), which bounds the memory an oversized file can
            // take.
            if (auto entry = DesktopEntries::parse(file.read(1 << 20), id, locale)) {
                entry->fileBaseName = DesktopEntries::fileNameOf(rel).chopped(8); // without ".desktop"
                entry->path = root.filePath(rel);
                entries.push_back(std::move(*entry));
            }
        }
    }
    return fromEntries(std::move(entries));
}

DesktopEntryIndex DesktopEntryIndex::fromEntries(std::vector<DesktopEntry> entries) {
    DesktopEntryIndex index;
    index.entries_ = std::move(entries);
    // The first entry with an id is the one find() returns; later duplicates remain in entries_.
    for (size_t i = 0; i < index.entries_.size(); ++i)
        if (!index.byId_.contains(index.entries_[i].id)) index.byId_.insert(index.entries_[i].id, i);
    return index;
}

const DesktopEntry* DesktopEntryIndex::find(const QString& id) const {
    const auto it = byId_.constFind(id);
    // The pointer leads into entries_, so it must not outlive the index.
    return it == byId_.constEnd() ? nullptr : &entries_[*it];
}

std::vector<DesktopEntry> DesktopEntryIndex::shownApplications() const {
    std::vector<DesktopEntry> shown;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(shown),
                 [](const DesktopEntry& e) { return !e.hidden && !e.noDisplay; });
    return shown;
}

} // namespace tocka
