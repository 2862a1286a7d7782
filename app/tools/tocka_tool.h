#pragma once
// What every tool offers the app: its identity, made once when the tool is created and never
// changed, and three operations, all called on the main thread. A tool is an object shared by
// everybody who holds it; there is no stop: tools are not told when the app quits.

#include <string>
#include <utility>

#include <QList>

#include "core/tools/tool_category.h"

class QAction;
class QWidget;

namespace tocka {

// The five constants of a tool.
struct ToolIdentity {
    // Stable identifier in lower-case kebab case ("keep-awake"), unique among the tools; its
    // settings live under "tool." + id, its global hot keys are named id + "." + an action.
    std::string id;
    // The name the user sees ("Keep Awake").
    std::string title;
    // The name of the symbol image shown with the title.
    std::string symbol;
    // One sentence saying what the tool does, shown with its settings pane.
    std::string summary;
    ToolCategory category = ToolCategory::utilities;
};

class TockaTool {
public:
    virtual ~TockaTool() = default;

    const std::string& id() const { return identity_.id; }
    const std::string& title() const { return identity_.title; }
    const std::string& symbol() const { return identity_.symbol; }
    const std::string& summary() const { return identity_.summary; }
    ToolCategory category() const { return identity_.category; }

    // Makes the tool live at launch (hot keys, observers, subscriptions); may do nothing.
    // Called once per launch, in registry order.
    virtual void start() = 0;
    // A new settings pane on each call, without a parent; the caller owns it.
    virtual QWidget* makeSettingsPane() = 0;
    // New status-menu items on each call, in display order, without a parent; the caller owns
    // them. May be empty.
    virtual QList<QAction*> menuItems() = 0;

protected:
    explicit TockaTool(ToolIdentity identity) : identity_(std::move(identity)) {}
    TockaTool(const TockaTool&) = delete;
    TockaTool& operator=(const TockaTool&) = delete;

private:
    const ToolIdentity identity_;
};

} // namespace tocka
