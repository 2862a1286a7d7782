#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include "platform/linux/pocketsphinx_recognizer.h"
#include "app/settings/controls/roomy_buttons.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/app_controller.h"
#include "app/tools/screenshot_studio/screenshot_editor_window.h"
#include "app/shell/command_line.h"
#include "app/shell/link_router.h"
#include "app/recorder/recorder_controller.h"
#include "app/recorder/recorder_windows.h"
#include "app/shell/quit_signals.h"
#include "app/tools/agent_alerts/agent_alerts_tool.h"
#include "core/foundation/log.h"
#include "platform/linux/process_exit_wait.h"
#include "platform/linux/single_instance.h"

namespace {

// A launch that only carries links (an agent's hook opening "tocka://agent?...") must not hold
// its caller up while tocka runs: it goes on as a child in a session of its own, with its
// standard streams on /dev/null, and the launch itself ends at once. False when it could not
// fork (then it simply goes on in the foreground).
bool detachFromCaller() {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child > 0) ::_exit(0);
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) ::close(null);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // A speech model tried on its own, for the running tocka (nothing else starts).
    if (argc == 3 && std::strcmp(argv[1], tocka::PocketsphinxRecognizer::kModelTrialArgument) == 0)
        tocka::PocketsphinxRecognizer::runModelTrial(argv[2]);
    std::vector<std::string> args(argv + 1, argv + argc);
    const tocka::CommandLine cmd = tocka::CommandLine::parse(args);
    switch (cmd.action) {
    case tocka::CommandLine::Action::version:
        std::printf("tocka %s\n", TOCKA_VERSION_TEXT);
        return 0;
    case tocka::CommandLine::Action::help:
        std::fputs(tocka::CommandLine::helpText().c_str(), stdout);
        return 0;
    case tocka::CommandLine::Action::error:
        std::fprintf(stderr, "tocka: %s\nTry 'tocka --help'.\n", cmd.error.c_str());
        return 2;
    case tocka::CommandLine::Action::run:
        break;
    }

    // Started by "Quit & Reopen tocka": let the old instance finish first, so the single-instance
    // claim below does not hand this launch over to the instance that is quitting.
    if (cmd.waitForPid &&
        !tocka::ProcessExitWait::waitForExit(*cmd.waitForPid, tocka::CommandLine::kWaitForPidLimitMs)) {
        tocka::logLine("process " + std::to_string(*cmd.waitForPid) + " still runs after " +
                       std::to_string(tocka::CommandLine::kWaitForPidLimitMs / 1000) + " s; starting anyway");
    }

    // A later launch hands its links to the running tocka without opening the display.
    if (const auto forwarded = tocka::SessionBusInstanceChannel::forwardToRunning(cmd.links)) {
        if (*forwarded) {
            std::fprintf(stderr, "tocka: could not reach the running tocka: %s\n", (*forwarded)->c_str());
            return 1;
        }
        return 0;
    }

    // No tocka runs: a launch with links becomes the running tocka, in the background.
    if (!cmd.links.empty() && !detachFromCaller())
        tocka::logLine("could not detach from the launching program; running in the foreground");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tocka"));
    QApplication::setApplicationVersion(QStringLiteral(TOCKA_VERSION_TEXT));
    QApplication::setDesktopFileName(QStringLiteral("com.tocka.app"));
    QApplication::setQuitOnLastWindowClosed(false);
    tocka::SymbolIcon::prepareIconTheme();
    tocka::useRoomyButtons();

    QStringList links;
    for (const std::string& link : cmd.links) links << QString::fromStdString(link);

    tocka::SessionBusInstanceChannel channel;
    const tocka::InstanceChannel::Claim claim = channel.claim();
    switch (claim.role) {
    case tocka::InstanceChannel::Role::secondary:
        if (const auto failure = channel.forward(links)) {
            std::fprintf(stderr, "tocka: could not reach the running tocka: %s\n", qPrintable(*failure));
            return 1;
        }
        return 0;
    case tocka::InstanceChannel::Role::standalone:
        tocka::logLine(claim.reason.toStdString() + "; running without the single-instance check");
        break;
    case tocka::InstanceChannel::Role::primary:
        break;
    }

    // Quitting from the menu, SIGTERM and SIGINT all leave the event loop; the shut-down runs
    // once, just before it ends.
    tocka::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &tocka::QuitSignals::received, &app, [] { QCoreApplication::quit(); });

    tocka::LinkRouter router;
    tocka::AgentAlertsTool::routeLinks(router, []() -> tocka::AgentAlertsTool& { return tocka::AgentAlertsTool::shared(); });
    channel.onLinks = [&router](const QStringList& received) { router.route(received); };
    // A second plain launch opens the settings: the way in when the desktop has no tray.
    channel.onActivate = [] { tocka::AppController::shared().openSettings(); };

    tocka::AppController& controller = tocka::AppController::shared();
    // Screenshot editors with unsaved marks ask first; Cancel in any of them stops the quit.
    QObject::connect(&controller, &tocka::AppController::quitRequested, &app,
                     [] { tocka::ScreenshotEditorWindow::confirmQuit([] { QCoreApplication::quit(); }); });
    tocka::RecorderController::shared().useServices(tocka::RecorderController::desktopServices(controller));
    tocka::RecorderWindows::install(controller, tocka::RecorderController::shared());
    // A running recording is finished first, so its movie, log and statistics are saved.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller, [&controller] {
        tocka::RecorderController::shared().finishBeforeQuit();
        controller.applicationWillTerminate();
    });
    controller.start();

    if (!links.isEmpty()) QTimer::singleShot(0, &app, [&router, links] { router.route(links); });
    return QApplication::exec();
}
