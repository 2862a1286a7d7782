#pragma once
// A widget's refresh run once from the event loop however many changes asked for it meanwhile: a
// model that tells before it changes is read after the change, and a burst of changes costs one
// redraw. A member of the widget it refreshes; a call still queued when the widget goes is dropped.

#include <functional>
#include <utility>

#include <QMetaObject>
#include <QObject>

namespace tocka {

class CoalescedRefresh {
public:
    CoalescedRefresh(QObject* owner, std::function<void()> refresh) : owner_(owner), refresh_(std::move(refresh)) {}
    CoalescedRefresh(const CoalescedRefresh&) = delete;
    CoalescedRefresh& operator=(const CoalescedRefresh&) = delete;

    void request() {
        if (pending_) return;
        pending_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                pending_ = false;
                refresh_();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
};

} // namespace tocka
