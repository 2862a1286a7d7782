#pragma once
// Runs the Qt event loop of a test until a condition holds or time is up.

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace tocka {

// Processes events until `done()` is true or `ms` milliseconds passed; returns `done()`.
// With a condition that never holds it simply runs the loop for `ms` (timers fire meanwhile).
template <typename Pred>
bool processEventsUntil(Pred done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace tocka
