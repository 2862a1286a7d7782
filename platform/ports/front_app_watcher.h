#pragma once
// Which app is in front and which apps run, by their identity (desktop-file id, else the
// window class).

#include <optional>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace tocka {

struct AppInfo {
    QString id;       // "org.mozilla.firefox"; never empty
    QString name;     // display name
    QString iconName; // theme icon name, or an absolute file path; empty when unknown
    qint64 pid = 0;   // 0 when unknown
    quint32 window = 0; // the front app's active window; 0 when unknown and for running apps

    bool operator==(const AppInfo&) const = default;
};

class FrontAppWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FrontAppWatcher() override = default;

    // Begins watching; the answers below are current from here on. Idempotent. Main thread.
    virtual void start() = 0;
    // The app of the active window; none when no window is active or it cannot be told.
    virtual std::optional<AppInfo> frontApp() const = 0;
    // The apps with a window, one entry per id (the first window's process when an app runs
    // more than one), in the order the desktop lists their windows. The program's own windows
    // are among them.
    virtual QList<AppInfo> runningApps() const = 0;
    // The ids of runningApps().
    QSet<QString> runningAppIds() const;

signals:
    // Emitted on the main thread, after the answers above changed.
    void frontAppChanged();
    void runningAppsChanged();
};

} // namespace tocka
