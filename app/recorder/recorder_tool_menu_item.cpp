/*
 * Builds a menu action that calls a stored function when Qt reports it triggered.
 */
#include "app/recorder/recorder_tool_menu_item.h"

namespace tocka {

// Ampersands are doubled because Qt reads a single one as a shortcut mark: "R&D" becomes "R&&D".
RecorderToolMenuItem::RecorderToolMenuItem(const QString& title, Qt::CheckState state, std::function<void()> handler,
                                           QObject* parent)
    : QAction(QString(title).replace(QLatin1Char('&'), QLatin1String("&&")), parent), handler_(std::move(handler)) {
    setCheckable(state != Qt::Unchecked);
    setChecked(state != Qt::Unchecked);
    connect(this, &QAction::triggered, this, &RecorderToolMenuItem::fire);
}

void RecorderToolMenuItem::fire() {
    if (handler_) handler_();
}

} // namespace tocka
