#include "platform/fake/fake_front_app_watcher.h"

namespace tocka {

void FakeFrontAppWatcher::activate(const std::optional<AppInfo>& app) {
    front_ = app;
    emit frontAppChanged();
}

void FakeFrontAppWatcher::launch(const QString& id) {
    running_.insert(id);
    emit runningAppsChanged();
}

void FakeFrontAppWatcher::quit(const QString& id) {
    running_.remove(id);
    emit runningAppsChanged();
}

} // namespace tocka
