#include "app/shell/notification_bus.h"

#include <algorithm>

#include <QThread>

namespace tocka {

NotificationBus::NotificationBus(QObject* parent) : QObject(parent) {}

NotificationBus& NotificationBus::shared() {
    static NotificationBus* bus = new NotificationBus();
    return *bus;
}

void NotificationBus::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    BusNotification notification{name, object, userInfo};
    if (QThread::currentThread() == thread()) {
        deliver(notification);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, notification = std::move(notification)] { deliver(notification); }, Qt::QueuedConnection);
}

NotificationBus::ObserverId NotificationBus::observe(const QString& name, QObject* context, Callback callback) {
    const ObserverId id = nextId_++;
    observers_[name].push_back(Observer{id, context, std::move(callback)});
    // One connection per context is enough; UniqueConnection needs a member function.
    connect(context, &QObject::destroyed, this, &NotificationBus::forgetContext, Qt::UniqueConnection);
    return id;
}

void NotificationBus::removeObserver(ObserverId id) {
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        auto& list = it.value();
        const auto found = std::find_if(list.begin(), list.end(), [id](const Observer& o) { return o.id == id; });
        if (found == list.end()) continue;
        list.erase(found);
        if (list.empty()) observers_.erase(it);
        return;
    }
}

void NotificationBus::forgetContext(QObject* context) {
    for (auto it = observers_.begin(); it != observers_.end();) {
        auto& list = it.value();
        // A destroyed context's QPointer is already null; compare the raw address as well, for
        // observers whose QPointer has not been cleared yet.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [context](const Observer& o) { return o.context.isNull() || o.context.data() == context; }),
                   list.end());
        it = list.empty() ? observers_.erase(it) : std::next(it);
    }
}

void NotificationBus::deliver(const BusNotification& notification) {
    const auto it = observers_.constFind(notification.name);
    if (it == observers_.constEnd()) return;
    // The observers of this moment, by id: a callback may add or remove observers, and one
    // removed before its turn is not called.
    std::vector<ObserverId> ids;
    ids.reserve(it->size());
    for (const Observer& o : *it) ids.push_back(o.id);
    for (ObserverId id : ids) {
        const auto current = observers_.constFind(notification.name);
        if (current == observers_.constEnd()) return;
        const auto found = std::find_if(current->begin(), current->end(), [id](const Observer& o) { return o.id == id; });
        if (found == current->end() || found->context.isNull()) continue;
        const Callback callback = found->callback; // the vector may change while it runs
        callback(notification);
    }
}

} // namespace tocka
