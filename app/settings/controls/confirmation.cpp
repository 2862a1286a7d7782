/*
 * Builds a warning message box with a destructive action button and Cancel, and hands it to the
 * caller to show and connect; with a null parent the caller must also delete it.
 */
#include "app/settings/controls/confirmation.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/settings/controls/text_button.h"

namespace tocka {

QMessageBox* makeConfirmation(const Confirmation& confirmation, QWidget* parent, QPushButton** action) {
    auto* box = new QMessageBox(QMessageBox::Warning, confirmation.title, confirmation.question, QMessageBox::NoButton,
                                parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(confirmation.consequence); // a constant sentence of ours
    QPushButton* act = box->addButton(escapedMnemonic(confirmation.action), QMessageBox::DestructiveRole);
    act->setAccessibleName(confirmation.action);
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    // Strips the mnemonic marker from the button's standard label, so it does not end up in the
    // accessible name.
    cancel->setAccessibleName(cancel->text().remove(QLatin1Char('&')));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    if (action) *action = act;
    return box;
}

} // namespace tocka
