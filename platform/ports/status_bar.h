#pragma once
// The desktop's bar of status icons, as far as a program may arrange it: items of its own whose
// length, image and tool tip it sets, whose horizontal positions it can read, and whose clicks
// it hears. On a desktop whose panel places and sizes the tray icons itself (XEmbed and
// StatusNotifier hosts) nothing of this works: available() says so, naming the host, and every
// other call does nothing.
//
// Main thread only.

#include <optional>

#include <QObject>
#include <QString>

#include "platform/ports/availability.h"

namespace tocka {

using StatusItemId = int; // 0: none

// What an item shows: nothing, a system symbol, or the thin divider bar at an alpha.
struct StatusItemImage {
    enum class Kind { none, symbol, dividerBar };
    Kind kind = Kind::none;
    QString symbol;     // Kind::symbol
    double alpha = 0.5; // Kind::dividerBar
    QString description;
    bool operator==(const StatusItemImage&) const = default;

    static StatusItemImage nothing() { return {}; }
    static StatusItemImage named(QString symbol, QString description = {}) {
        return {Kind::symbol, std::move(symbol), 0.5, std::move(description)};
    }
    static StatusItemImage bar(double alpha) { return {Kind::dividerBar, {}, alpha, {}}; }
};

// A length the item sizes itself to (its image's width).
inline constexpr double kStatusItemVariableLength = -1;

class StatusBar : public QObject {
    Q_OBJECT
public:
    enum class Click { left, right };

    using QObject::QObject;
    ~StatusBar() override = default;

    // Whether tocka can place items of its own and size them; the reason in plain words when not.
    virtual Availability available() const = 0;

    // A new item `length` long (kStatusItemVariableLength: as wide as its image), kept under
    // `autosaveName` where the bar remembers positions. 0 when the bar takes none.
    virtual StatusItemId addItem(const QString& autosaveName, double length, const QString& accessibleName) = 0;
    virtual void removeItem(StatusItemId item) = 0;
    virtual void setLength(StatusItemId item, double length) = 0;
    virtual void setImage(StatusItemId item, const StatusItemImage& image) = 0;
    virtual void setToolTip(StatusItemId item, const QString& text) = 0;
    // The item's left edge on the bar; none while it is not laid out.
    virtual std::optional<double> position(StatusItemId item) const = 0;
    // The desktop's alert sound.
    virtual void beep() = 0;

signals:
    // An item was clicked; `alternate`: with the alternate modifier (Alt) held.
    void clicked(StatusItemId item, StatusBar::Click click, bool alternate);
};

} // namespace tocka
