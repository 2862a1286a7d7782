/*
 * Fills in a tool button for removing one entry, using the same text as tooltip and accessible
 * name; the caller connects the click.
 */
#include "app/settings/controls/remove_button.h"

#include "app/settings/controls/symbol_icon.h"

namespace tocka {

RemoveButton::RemoveButton(const QString& entryName, std::string_view symbol, QWidget* parent) : QToolButton(parent) {
    const QString name = QStringLiteral("Remove ") + entryName;
    setIcon(SymbolIcon::icon(symbol));
    setIconSize(QSize(18, 18));
    setAutoRaise(true);
    setToolTip(name);
    setAccessibleName(name);
    setCursor(Qt::PointingHandCursor);
}

} // namespace tocka
