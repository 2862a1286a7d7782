#pragma once
// The agent alerts pane: the switch, the agents, the volume and a test button per event; the
// tone per event with a preview and the glow switch; one card per agent with the automatic
// set-up of its hooks, undo, and the snippet for doing it by hand; and the recent alerts.
//
// The set-up rows read the agents' configuration files when the pane shows, after a set-up or
// undo, and whenever a file in the agents' folders changes. When the desktop would not hand
// "tocka://" links to tocka, the first card says so and offers to register tocka for them.


#include <QWidget>

#include "core/agent/agent_alert.h"

class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class AgentAlertsTool;
class Card;
class Clipboard;
class NoteText;
class Toggle;

class AgentAlertsPane final : public QWidget {
    Q_OBJECT
public:
    // `clipboard` null: the app's desktop clipboard. Whether tocka links reach tocka, and
    // registering tocka for them, are the tool's (AgentAlertsTool::links).
    explicit AgentAlertsPane(AgentAlertsTool& tool, Clipboard* clipboard = nullptr, QWidget* parent = nullptr);

    static QString explanationText();
    static QString glowText(bool bandsOnly);

    // Reads the files again and redraws the set-up rows, the recent list and the link note.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshSetUpRow(AgentKind agent);
    void refreshRecent();
    void refreshLinkNote();
    void watchFolders();

    AgentAlertsTool& tool_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* setUpRows_[2] = {nullptr, nullptr};
    Card* recentCard_ = nullptr;
    QWidget* recentRows_ = nullptr;
    NoteText* linkNote_ = nullptr;
    QPushButton* linkButton_ = nullptr;
    Toggle* glowToggle_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
};

} // namespace tocka
