/*
 * Turns what the X server, the sound server and the speech model's files report into an
 * Availability that is either yes or a sentence fit to show the user. The overloads without
 * arguments fetch the live object and pass it to the overload that does the check, so both give
 * the same wording. relaunch() stands apart: it starts the successor process first and ends this
 * one only if that worked.
 */
#include "app/shell/permissions.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include "app/shell/app_services.h"
#include "app/shell/command_line.h"
#include "platform/linux/pulse_microphone_monitor.h"
#include "platform/linux/x11_capabilities.h"
#include "platform/ports/microphone_monitor.h"
#include "platform/ports/pointer_events.h"

namespace tocka {

namespace {

// The port's own reason after what the user loses, or `fallback` when the port gave none.
Availability because(const Availability& port, const QString& consequence, const QString& fallback) {
    // With an empty port reason, inputMonitoring() yields "tocka cannot hear clicks. The X server
    // has no XInput 2.2."
    if (port) return Availability::yes();
    return Availability::no(consequence + QLatin1Char(' ') + (port.reason.isEmpty() ? fallback : port.reason));
}

// stat() follows symbolic links, so a link to a regular file with content counts; a folder, an
// empty file or a failed lookup does not.
bool nonEmptyFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

} // namespace

Availability Permissions::inputMonitoring() { return inputMonitoring(AppServices::shared().eventTap()); }

Availability Permissions::inputMonitoring(const PointerEvents& tap) {
    return because(tap.available(), QStringLiteral("tocka cannot hear clicks."),
                   QStringLiteral("The X server has no XInput 2.2."));
}

Availability Permissions::syntheticInput(const QString& displayName) {
    return because(X11Capabilities::xtest(displayName), QStringLiteral("tocka cannot type or paste for you."),
                   QStringLiteral("The X server has no XTEST extension."));
}

Availability Permissions::microphone() {
    // The desktop's sound server, asked on a connection of its own; kept for the process.
    static PulseMicrophoneMonitor* monitor = new PulseMicrophoneMonitor;
    return microphone(*monitor);
}

Availability Permissions::microphone(const MicrophoneMonitor& monitor) {
    const Availability port = monitor.available();
    if (port) return Availability::yes();
    return Availability::no(port.reason.isEmpty() ? QStringLiteral("No microphone was found.") : port.reason);
}

std::filesystem::path Permissions::speechModelFolder() {
    // Unset and set to nothing both read as empty here, so either one leaves the default folder in
    // use.
    const QString overridden = qEnvironmentVariable("TOCKA_SPEECH_MODEL_DIR");
    if (!overridden.isEmpty()) return overridden.toStdString();
    return kSpeechModelFolder;
}

Availability Permissions::speechModel(const std::filesystem::path& folder) {
    std::error_code ec;
    // The error_code overload keeps a failing lookup from throwing; it counts as no folder.
    if (!std::filesystem::is_directory(folder, ec))
        return Availability::no(
            QStringLiteral("The English speech model is not installed. Install the package \"pocketsphinx-en-us\"."));
    for (const char* file : kSpeechModelFiles) {
        if (!nonEmptyFile(folder / file))
            return Availability::no(QStringLiteral("The English speech model is incomplete (\"%1\" is missing). "
                                                   "Reinstall the package \"pocketsphinx-en-us\".")
                                        .arg(QString::fromStdString((folder / file).string())));
    }
    // Reached only when every listed file is present and has content, so no trial load is spent on
    // an incomplete model.
    if (std::optional<QString> problem =
            PocketsphinxRecognizer::modelProblem(folder, PocketsphinxRecognizer::Trial::inBackground))
        return Availability::no(*problem);
    return Availability::yes();
}

std::optional<QString> Permissions::relaunch(const QString& program, const std::function<void()>& quit) {
    const QString executable = program.isEmpty() ? QCoreApplication::applicationFilePath() : program;
    const QStringList arguments = {QString::fromLatin1(CommandLine::kWaitForPidOption),
                                   QString::number(QCoreApplication::applicationPid())};
    // The detached child outlives this process, and its arguments name this pid so it can wait for
    // the exit. Quitting before the start would leave no tocka running if the start failed.
    if (executable.isEmpty() || !QProcess::startDetached(executable, arguments))
        return QStringLiteral("tocka could not start itself again (\"%1\").").arg(executable);
    if (quit) quit();
    else QCoreApplication::quit();
    return std::nullopt;
}

} // namespace tocka
