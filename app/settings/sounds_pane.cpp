#include "app/settings/sounds_pane.h"

#include <QVBoxLayout>

#include "app/settings/settings_panes.h"

namespace tocka {

SoundsPane::SoundsPane(PaneContext&, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeStandInPane(QStringLiteral("Sounds")));
}

} // namespace tocka
