#pragma once
// The screens of the desktop.

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <utility>

namespace tocka {

struct ScreenInfo {
    ScreenInfo() = default;
    ScreenInfo(QString name, QRect frame, QRect workArea = {})
        : name(std::move(name)), frame(frame), workArea(workArea) {}

    QString name; // the output's name ("HDMI-1"), stable while it stays connected
    QRect frame;  // in desktop points, origin at the top-left corner of the desktop
    // The part of the frame that panels and docks leave free (_NET_WORKAREA), in the same units;
    // empty when the desktop does not say, which means the whole frame.
    QRect workArea;

    QRect visibleFrame() const { return workArea.isEmpty() ? frame : workArea; }

    bool operator==(const ScreenInfo&) const = default;
};

class Screens : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Screens() override = default;

    // The primary screen first, then the others. Empty when there is none.
    virtual QList<ScreenInfo> screens() const = 0;

signals:
    // A screen was added or removed, or one changed its size or place. Main thread.
    void changed();
};

} // namespace tocka
