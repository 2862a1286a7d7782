/*
 * Carries SIGTERM and SIGINT from the signal handler into Qt's event loop through a pipe, one byte
 * per signal. The pipe is global because a handler is given no object to work with. A notifier on
 * the read end wakes readPipe(), which turns each byte back into a signal number.
 */
#include "app/shell/quit_signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "core/foundation/log.h"

namespace tocka {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
int pipeFds[2] = {-1, -1};

extern "C" void onQuitSignal(int signalNumber) {
    // Keeps write() from changing the errno that the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

void setDisposition(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // An open pipe means another instance is installed; this one then gets no notifier, and its
    // destructor leaves the pipe alone.
    if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        logLine("could not set up the quit signals");
        return;
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    for (int s : kSignals) setDisposition(s, onQuitSignal);
}

QuitSignals::~QuitSignals() {
    if (!notifier_) return;
    // The defaults come back before the pipe closes, else a late signal would write to a closed or
    // reused descriptor.
    for (int s : kSignals) setDisposition(s, SIG_DFL);
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void QuitSignals::readPipe() {
    unsigned char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) emit received(byte);
}

} // namespace tocka
