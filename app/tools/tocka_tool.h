#pragma once
// What every tool offers the app: its identity, made once when the tool is created and never
// changed, and three operations, all called on the main thread. A tool is an object shared by
// everybody who holds it; there is no stop: tools are not told when the app quits.

#include <string>

#include <QList>

#include "core/tools/tool_category.h"

class QAction;
class QWidget;

namespace tocka {

class TockaTool {
public:
    virtual ~TockaTool() = default;

    // Stable identifier in lower-case kebab case ("keep-awake"), unique among the tools; its
    // settings live under "tool." + id, its global hot keys are named id + "." + an action.
    virtual const std::string& id() const = 0;
    // The name the user sees ("Keep Awake").
    virtual const std::string& title() const = 0;
    // The name of the symbol image shown with the title.
    virtual const std::string& symbol() const = 0;
    // One sentence saying what the tool does, shown with its settings pane.
    virtual const std::string& summary() const = 0;
    virtual ToolCategory category() const = 0;

    // Makes the tool live at launch (hot keys, observers, subscriptions); may do nothing.
    // Called once per launch, in registry order.
    virtual void start() = 0;
    // A new settings pane on each call, without a parent; the caller owns it.
    virtual QWidget* makeSettingsPane() = 0;
    // New status-menu items on each call, in display order, without a parent; the caller owns
    // them. May be empty.
    virtual QList<QAction*> menuItems() = 0;

protected:
    TockaTool() = default;
    TockaTool(const TockaTool&) = delete;
    TockaTool& operator=(const TockaTool&) = delete;
};

} // namespace tocka
