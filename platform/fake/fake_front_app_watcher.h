#pragma once
// FrontAppWatcher for tests and headless runs: tests activate, launch and quit apps.

#include "platform/ports/front_app_watcher.h"

namespace tocka {

class FakeFrontAppWatcher final : public FrontAppWatcher {
    Q_OBJECT
public:
    using FrontAppWatcher::FrontAppWatcher;

    void start() override { ++startCount_; }
    std::optional<AppInfo> frontApp() const override { return front_; }
    QList<AppInfo> runningApps() const override { return running_; }

    int startCount() const { return startCount_; }
    // Makes the app frontmost (none: no active window) and emits frontAppChanged(), also when
    // the app was already in front, as the desktop reports every activation.
    void activate(const std::optional<AppInfo>& app);
    // Adds a running app at the end of the list (replacing the one with its id, in place) and
    // emits runningAppsChanged(). The id alone names an app called by its id.
    void launch(const AppInfo& app);
    void launch(const QString& id);
    // Removes the running app with this id and emits runningAppsChanged().
    void quit(const QString& id);

private:
    std::optional<AppInfo> front_;
    QList<AppInfo> running_;
    int startCount_ = 0;
};

} // namespace tocka
