/*
 * Collects the ids afresh from runningApps() on each call, caching nothing.
 */
#include "platform/ports/front_app_watcher.h"

namespace tocka {

QSet<QString> FrontAppWatcher::runningAppIds() const {
    QSet<QString> ids;
    for (const AppInfo& app : runningApps()) ids.insert(app.id);
    return ids;
}

} // namespace tocka
