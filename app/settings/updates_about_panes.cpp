#include "app/settings/updates_about_panes.h"

#include <QVBoxLayout>

#include "app/settings/settings_panes.h"

namespace tocka {

UpdatesPane::UpdatesPane(PaneContext&, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeStandInPane(QStringLiteral("Updates")));
}

AboutPane::AboutPane(PaneContext&, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeStandInPane(QStringLiteral("About")));
}

} // namespace tocka
