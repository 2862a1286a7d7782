#pragma once
// The question asked before a change that is hard or impossible to take back. The window
// manager cuts long window titles, so the title is a short name of the action and the question
// stands in the body, with what follows from it (whether it can be undone) under it. Cancel is
// the default and Escape's button; the action has the destructive role. Every text is shown as
// it is (plain text, "&" kept).

#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace tocka {

struct Confirmation {
    QString title;       // short: "Erase Stats"
    QString question;    // "Erase every click count on this computer?"
    QString consequence; // "This cannot be undone."
    QString action;      // the destructive button: "Erase stats"
};

// A warning box asking `confirmation`, not shown yet, with `parent` as its window's parent.
// `action` receives its destructive button; the box's Cancel is the other one.
QMessageBox* makeConfirmation(const Confirmation& confirmation, QWidget* parent, QPushButton** action);

} // namespace tocka
