/*
 * Holds the front app and the running list as separate state: activating an app does not add it to
 * the list, and quitting one leaves the front app alone. Signals are emitted even when nothing
 * changed.
 */
#include "platform/fake/fake_front_app_watcher.h"

#include <algorithm>

namespace tocka {

void FakeFrontAppWatcher::activate(const std::optional<AppInfo>& app) {
    front_ = app;
    emit frontAppChanged();
}

void FakeFrontAppWatcher::launch(const AppInfo& app) {
    auto same = std::find_if(running_.begin(), running_.end(), [&](const AppInfo& a) { return a.id == app.id; });
    if (same != running_.end()) *same = app;
    else running_.append(app);
    emit runningAppsChanged();
}

void FakeFrontAppWatcher::launch(const QString& id) { launch(AppInfo{id, id, {}, 0}); }

void FakeFrontAppWatcher::quit(const QString& id) {
    running_.removeIf([&](const AppInfo& a) { return a.id == id; });
    emit runningAppsChanged();
}

} // namespace tocka
