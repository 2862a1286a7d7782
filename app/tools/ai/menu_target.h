#pragma once
// The one target of the AI tools' status-menu switches ("Agent Alerts", "Voice to Prompt",
// "MCP Server"). Each switch is a checkable menu item whose choice calls one action here; the
// action itself belongs to the tool that owns the switch, which installs it with setAction()
// when it is created. An action nobody installed does nothing. Main thread only.

#include <array>
#include <functional>

#include <QObject>
#include <QString>

class QAction;

namespace tocka {

class MenuTarget final : public QObject {
    Q_OBJECT
public:
    enum class Action { toggleAgentAlerts, toggleVoice, toggleMCP };

    // The shared target, created on first use (main thread) and kept for the life of the process.
    static MenuTarget& shared();

    MenuTarget() = default;

    // What `action` does from now on (replacing what was installed); an empty function: nothing.
    void setAction(Action action, std::function<void()> perform);
    bool hasAction(Action action) const;

    // A checkable item titled `title` ("&" shown literally), checked when `on`, that runs
    // `action` on this target when chosen. No parent; the caller owns it.
    QAction* makeItem(const QString& title, bool on, Action action);

public slots:
    void toggleAgentAlerts() { perform(Action::toggleAgentAlerts); }
    void toggleVoice() { perform(Action::toggleVoice); }
    void toggleMCP() { perform(Action::toggleMCP); }

private:
    void perform(Action action) const;

    std::array<std::function<void()>, 3> actions_;
};

} // namespace tocka
