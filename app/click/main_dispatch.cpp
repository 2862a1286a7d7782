/*
 * Wraps a job in a queued Qt call, so even one posted from the main thread runs later.
 */
#include "app/click/main_dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tocka {

void QtMainExecutor::post(SmallJob job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !job) return;
    QMetaObject::invokeMethod(app, [job = std::move(job)]() mutable { job(); }, Qt::QueuedConnection);
}

} // namespace tocka
