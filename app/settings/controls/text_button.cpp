/*
 * Doubles ampersands for display only: "R&D" becomes "R&&D" on the button, while its accessible
 * name stays "R&D".
 */
#include "app/settings/controls/text_button.h"

#include <QPushButton>

namespace tocka {

QString escapedMnemonic(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QPushButton* makeTextButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(escapedMnemonic(text), parent);
    button->setAccessibleName(text);
    return button;
}

} // namespace tocka
