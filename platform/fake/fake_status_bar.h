/*
 * Keeps status items in a map by id and offers tests a second way in, by autosave name. Ids serve
 * the calls that change or remove an item; names serve the tests' lookups, clicks and positions.
 * Positions are kept apart from the items, so one can be set before its item is added and outlives
 * its removal.
 */
#pragma once
// StatusBar for tests: items live in a map; positions are what the test sets (none until then),
// beeps are counted, and clicks are sent by the test.

#include <map>

#include "platform/ports/status_bar.h"

namespace tocka {

class FakeStatusBar final : public StatusBar {
    Q_OBJECT
public:
    struct Item {
        QString autosaveName;
        QString accessibleName;
        double length = 0;
        StatusItemImage image;
        QString toolTip;
        // The position at the time of adding; position() reads the current one from positions
        // instead.
        std::optional<double> position;
    };

    using StatusBar::StatusBar;

    Availability available() const override { return availability; }
    StatusItemId addItem(const QString& autosaveName, double length, const QString& accessibleName) override {
        // Counted up first, so ids start at 1 and 0 stays free for idOf() to mean no item.
        const StatusItemId id = ++lastId_;
        // Indexing positions adds an empty entry for an unknown name, which position() reports the
        // same way as no entry.
        items_[id] = Item{autosaveName, accessibleName, length, {}, {}, positions[autosaveName]};
        return id;
    }
    void removeItem(StatusItemId item) override { items_.erase(item); }
    void setLength(StatusItemId item, double length) override {
        // An id that was removed or never given out is ignored, here and in the two setters below.
        if (auto it = items_.find(item); it != items_.end()) it->second.length = length;
    }
    void setImage(StatusItemId item, const StatusItemImage& image) override {
        if (auto it = items_.find(item); it != items_.end()) it->second.image = image;
    }
    void setToolTip(StatusItemId item, const QString& text) override {
        if (auto it = items_.find(item); it != items_.end()) it->second.toolTip = text;
    }
    std::optional<double> position(StatusItemId item) const override {
        const auto it = items_.find(item);
        if (it == items_.end()) return std::nullopt;
        const auto placed = positions.find(it->second.autosaveName);
        return placed == positions.end() ? std::nullopt : placed->second;
    }
    void beep() override { ++beeps; }

    // Test controls and views.
    Availability availability;
    std::map<QString, std::optional<double>> positions; // by autosave name
    int beeps = 0;
    const std::map<StatusItemId, Item>& items() const { return items_; }
    // The item under `autosaveName`, or none.
    const Item* item(const QString& autosaveName) const {
        for (const auto& [id, item] : items_)
            if (item.autosaveName == autosaveName) return &item;
        return nullptr;
    }
    // With a name used twice, the lowest id wins, as the map is in id order.
    StatusItemId idOf(const QString& autosaveName) const {
        for (const auto& [id, item] : items_)
            if (item.autosaveName == autosaveName) return id;
        return 0;
    }
    void click(const QString& autosaveName, Click click, bool alternate = false) {
        emit clicked(idOf(autosaveName), click, alternate);
    }

private:
    std::map<StatusItemId, Item> items_;
    StatusItemId lastId_ = 0;
};

} // namespace tocka
