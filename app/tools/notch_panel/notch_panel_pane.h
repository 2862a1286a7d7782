#pragma once
// The top-centre panel's settings: the switch with what it does and what it watches, and the
// optional widgets (clipboard texts when a clipboard history exists, now playing with what it
// reads, the quick note).

#include <QWidget>

namespace tocka {

class NoteText;
class NotchPanelController;

class NotchPanelPane final : public QWidget {
    Q_OBJECT
public:
    explicit NotchPanelPane(NotchPanelController& controller, QWidget* parent = nullptr);

    // The help text under the switch; it names the focus timer only when one exists.
    static QString helpText(bool focusTimer);

private:
    NotchPanelController& controller_;
    NoteText* playersNote_ = nullptr;
};

} // namespace tocka
