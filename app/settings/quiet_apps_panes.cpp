#include "app/settings/quiet_apps_panes.h"

#include <QVBoxLayout>

#include "app/settings/settings_panes.h"

namespace tocka {

QuietAppsPane::QuietAppsPane(PaneContext&, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeStandInPane(QStringLiteral("Quiet In These Apps")));
}

CallsPane::CallsPane(PaneContext&, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeStandInPane(QStringLiteral("Quiet On Calls")));
}

} // namespace tocka
