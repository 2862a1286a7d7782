#pragma once
// The app's in-process notifications, by name ("tocka.modeChanged", "tocka.recording.saved",
// ...): a poster names what happened, with an optional object and user info, and every
// observer of that name hears of it on the main thread. Nothing here leaves the process.

#include <functional>
#include <vector>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tocka {

struct BusNotification {
    QString name;
    QVariant object;      // invalid when the poster gave none
    QVariantMap userInfo; // empty when the poster gave none
};

class NotificationBus : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const BusNotification&)>;
    using ObserverId = quint64;

    // The names posted in the app.
    static constexpr const char* modeChanged = "tocka.modeChanged";
    static constexpr const char* recordingWillStart = "tocka.recording.willStart";
    static constexpr const char* recordingStarted = "tocka.recording.started";
    static constexpr const char* recordingEnded = "tocka.recording.ended";
    static constexpr const char* recordingSaved = "tocka.recording.saved";

    // Lives on the thread that creates it, the main thread.
    explicit NotificationBus(QObject* parent = nullptr);

    // The app's one bus, created on first use (on the main thread) and kept for the life of the
    // process.
    static NotificationBus& shared();

    // Any thread. On the main thread every current observer runs before post() returns; from
    // another thread the delivery is queued to the main thread and post() returns at once.
    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

    // Main thread. The callback runs for each later post of `name` until removeObserver() or
    // until `context` is destroyed, whichever comes first. `context` must not be null and must
    // live on the main thread.
    ObserverId observe(const QString& name, QObject* context, Callback callback);
    // Main thread. Nothing when the observer is already gone.
    void removeObserver(ObserverId id);

private:
    struct Observer {
        ObserverId id = 0;
        QPointer<QObject> context;
        Callback callback;
    };
    void deliver(const BusNotification& notification);
    void forgetContext(QObject* context);

    QHash<QString, std::vector<Observer>> observers_;
    ObserverId nextId_ = 1;
};

} // namespace tocka
