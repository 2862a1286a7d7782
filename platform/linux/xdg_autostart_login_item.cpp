#include "platform/linux/xdg_autostart_login_item.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

#include "core/foundation/atomic_file.h"
#include "core/foundation/xdg_dirs.h"

namespace tocka {

namespace {

constexpr const char* kAutostartFolder = "autostart";
// Readable by the session's autostart manager, like every other entry there.
constexpr mode_t kEntryMode = 0644;

QString shown(const std::filesystem::path& path) { return QStringLiteral("\"%1\"").arg(QString::fromStdString(path.string())); }

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// The plain (unlocalised) keys of the [Desktop Entry] group, values as written.
QHash<QString, QString> entryKeys(const std::string& text) {
    QHash<QString, QString> keys;
    bool inGroup = false;
    for (const QString& raw : QString::fromUtf8(text).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key)) keys.insert(key, line.mid(eq + 1).trimmed());
    }
    return keys;
}

bool isOurs(const QHash<QString, QString>& keys) {
    return keys.value(QString::fromLatin1(XdgAutostartLoginItem::kOwnerKey)) == u"true";
}

// What is at the entry's path, never following a symbolic link.
enum class Found { nothing, link, notRegular, regular, unknown };
Found lookAt(const std::filesystem::path& path, int* err) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        *err = errno;
        return (errno == ENOENT || errno == ENOTDIR) ? Found::nothing : Found::unknown;
    }
    if (S_ISLNK(st.st_mode)) return Found::link;
    if (!S_ISREG(st.st_mode)) return Found::notRegular;
    return Found::regular;
}

// The reason to leave what is at `path` alone, or none when it is a regular file (or nothing).
std::optional<QString> refuseUnlessRegular(const std::filesystem::path& path, Found found, int err) {
    switch (found) {
    case Found::link:
        return QStringLiteral("%1 is a symbolic link; tocka leaves it alone.").arg(shown(path));
    case Found::notRegular:
        return QStringLiteral("%1 is not a regular file; tocka leaves it alone.").arg(shown(path));
    case Found::unknown:
        return QStringLiteral("%1 cannot be looked at (%2).").arg(shown(path), errnoText(err));
    case Found::nothing:
    case Found::regular:
        break;
    }
    return std::nullopt;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path configHome, QString executable)
    : configHome_(std::move(configHome)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostartLoginItem::configHome() const {
    return configHome_.empty() ? XdgDirs::configHome() : configHome_;
}

std::filesystem::path XdgAutostartLoginItem::filePath() const { return configHome() / kAutostartFolder / kFileName; }

QString XdgAutostartLoginItem::program() const {
    if (!executable_.isEmpty()) return executable_;
    if (QCoreApplication::instance()) {
        const QString path = QCoreApplication::applicationFilePath();
        if (!path.isEmpty()) return path;
    }
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? QString() : QString::fromStdString(self.string());
}

std::optional<QString> XdgAutostartLoginItem::programProblem(const QString& program) {
    if (program.isEmpty()) return QStringLiteral("tocka cannot tell where its own program is.");
    if (!program.startsWith(u'/'))
        return QStringLiteral("tocka's program path \"%1\" is not an absolute path.").arg(program);
    for (const QChar c : program) {
        // U+FFFD stands for bytes that were not UTF-8: the entry would name another file. Other
        // control characters than tab, newline and carriage return have no escape in an entry.
        const bool control = (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0x7f;
        if (control || c == QChar::ReplacementCharacter || c.isSurrogate())
            return QStringLiteral("tocka's program path holds characters a login entry cannot carry.");
    }
    return std::nullopt;
}

QString XdgAutostartLoginItem::execValue(const QString& program) {
    // Characters that make the desktop entry rules ask for a quoted argument.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (const QChar c : program) quote = quote || reserved.contains(c);

    QString arg;
    if (quote) {
        arg.append(u'"');
        for (const QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') arg.append(u'\\');
            arg.append(c);
        }
        arg.append(u'"');
    } else {
        arg = program;
    }
    arg.replace(u'%', QStringLiteral("%%")); // a single '%' starts a field code

    // The file format escapes string values once more.
    QString value;
    for (const QChar c : arg) {
        switch (c.unicode()) {
        case '\\': value.append(QStringLiteral("\\\\")); break;
        case '\n': value.append(QStringLiteral("\\n")); break;
        case '\t': value.append(QStringLiteral("\\t")); break;
        case '\r': value.append(QStringLiteral("\\r")); break;
        default: value.append(c);
        }
    }
    if (value.startsWith(u' ')) value.replace(0, 1, QStringLiteral("\\s"));
    return value;
}

std::string XdgAutostartLoginItem::entryText(const QString& executable) {
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=tocka\n"
                             "GenericName=Click sounds and desktop tools\n"
                             "Comment=Hear, see and count every click\n"
                             "Exec=%1\n"
                             "Terminal=false\n"
                             "StartupNotify=false\n"
                             "X-GNOME-Autostart-enabled=true\n"
                             "%2=true\n")
                             .arg(execValue(executable), QString::fromLatin1(kOwnerKey));
    return text.toStdString();
}

bool XdgAutostartLoginItem::enabled() const {
    const std::filesystem::path path = filePath();
    int err = 0;
    if (lookAt(path, &err) != Found::regular) return false; // never opens a link, a pipe or a device
    const AtomicFile::ReadResult read = AtomicFile::read(path);
    if (read.outcome != AtomicFile::ReadResult::Outcome::read) return false;
    const QHash<QString, QString> keys = entryKeys(read.text);
    return isOurs(keys) && keys.value(QStringLiteral("Hidden")) != u"true" &&
           keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != u"false";
}

std::optional<QString> XdgAutostartLoginItem::setEnabled(bool on) {
    const std::filesystem::path path = filePath();
    int err = 0;
    const Found found = lookAt(path, &err);
    if (auto refusal = refuseUnlessRegular(path, found, err)) return refusal;

    if (found == Found::regular) {
        const AtomicFile::ReadResult read = AtomicFile::read(path);
        if (read.outcome != AtomicFile::ReadResult::Outcome::read)
            return QStringLiteral("%1 cannot be read (%2).").arg(shown(path), errnoText(read.errorNumber));
        if (!isOurs(entryKeys(read.text)))
            return QStringLiteral("%1 was not written by tocka; tocka leaves it alone.").arg(shown(path));
    }

    if (!on) {
        if (found == Found::nothing) return std::nullopt;
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return QStringLiteral("%1 cannot be removed (%2).").arg(shown(path), errnoText(errno));
        return std::nullopt;
    }

    const QString executable = program();
    if (auto problem = programProblem(executable)) return problem;
    const std::string folderError = XdgDirs::createDirectory(path.parent_path(), 0700);
    if (!folderError.empty()) return QString::fromStdString(folderError);
    const AtomicFile::Result written = AtomicFile::write(path, entryText(executable), kEntryMode);
    if (!written.ok) return QString::fromStdString(written.message);
    return std::nullopt;
}

} // namespace tocka
