#pragma once
// Texts on buttons and check boxes show "&" as it is: Qt would take a single "&" for the mark of
// a keyboard shortcut, so it is doubled. Assistive tools read the text itself.

#include <QString>

class QPushButton;
class QWidget;

namespace tocka {

// `text` as a button shows it literally: every "&" doubled.
QString escapedMnemonic(QString text);

// A push button showing `text` literally, named `text` for assistive tools.
QPushButton* makeTextButton(const QString& text, QWidget* parent = nullptr);

} // namespace tocka
