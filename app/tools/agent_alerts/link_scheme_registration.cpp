/*
 * Asks xdg-mime which desktop file opens tocka links, and makes tocka's own entry that file. Both
 * go through one helper that blocks the calling thread until the command ends or a deadline
 * passes. Registering writes the desktop entry first and then names it as the default, stopping at
 * the step that fails and returning its message. Nothing is cached: a query starts a new process.
 */
#include "app/tools/agent_alerts/link_scheme_registration.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include "core/foundation/atomic_file.h"
#include "core/foundation/xdg_dirs.h"
#include "platform/linux/xdg_autostart_login_item.h"

namespace tocka::LinkSchemeRegistration {

namespace {

// Runs xdg-mime with `arguments`; its standard output, or none when it did not finish well.
std::optional<QString> runXdgMime(const QStringList& arguments, QString* error = nullptr) {
    QProcess process;
    process.setProgram(QStringLiteral("xdg-mime"));
    process.setArguments(arguments);
    // With the null device as its input the command reads end of file at once and can't wait for
    // text.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kCommandDeadlineMs)) {
        if (error) *error = QStringLiteral("xdg-mime could not be started (") + process.errorString() + QStringLiteral(").");
        return std::nullopt;
    }
    if (!process.waitForFinished(kCommandDeadlineMs)) {
        // kill() returns before the process is gone; the short wait lets it end before QProcess is
        // destroyed.
        process.kill();
        process.waitForFinished(1000);
        if (error) *error = QStringLiteral("xdg-mime did not finish in time.");
        return std::nullopt;
    }
    // A crash is tested separately, because the exit code means something only after a normal
    // exit.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error) *error = QStringLiteral("xdg-mime failed with exit code ") + QString::number(process.exitCode()) + QStringLiteral(".");
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

std::optional<QString> currentHandler() {
    const std::optional<QString> out = runXdgMime({QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(kMimeType)});
    if (!out) return std::nullopt;
    const QString name = out->trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

// An empty optional equals no string, so a failed query counts as not registered.
bool registered() { return currentHandler() == QString::fromLatin1(kDesktopFileName); }

std::filesystem::path desktopFilePath() { return XdgDirs::dataHome() / "applications" / kDesktopFileName; }

std::string entryText(const QString& executable) {
    // Added after execValue() has handled the path, so that %u stays a field code, which the
    // desktop replaces with one link.
    const QString exec = XdgAutostartLoginItem::execValue(executable) + QStringLiteral(" %u");
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=tocka\n"
                                        "Comment=Opens tocka links\n"
                                        "Exec=") +
                         exec +
                         QStringLiteral("\n"
                                        "Terminal=false\n"
                                        "NoDisplay=true\n"
                                        "MimeType=x-scheme-handler/tocka;\n");
    return text.toStdString();
}

std::optional<QString> registerScheme(const QString& executable) {
    const QString program = executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
    if (const std::optional<QString> problem = XdgAutostartLoginItem::programProblem(program)) return problem;
    const std::filesystem::path file = desktopFilePath();
    // The error is dropped: the write below decides, and its message is what the caller gets.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    const AtomicFile::Result written = AtomicFile::write(file, entryText(program), 0644);
    if (!written.ok) return QString::fromStdString(written.message);
    QString error;
    // Comes after the write because it refers to the entry by file name. If it fails, the written
    // entry stays.
    if (!runXdgMime({QStringLiteral("default"), QString::fromLatin1(kDesktopFileName), QString::fromLatin1(kMimeType)}, &error))
        return error;
    return std::nullopt;
}

Handler desktopHandler() { return Handler{&registered, [] { return registerScheme(); }}; }

} // namespace tocka::LinkSchemeRegistration
