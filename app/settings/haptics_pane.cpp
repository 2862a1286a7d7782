#include "app/settings/haptics_pane.h"

#include <QVBoxLayout>

#include "app/settings/settings_panes.h"

namespace tocka {

HapticsPane::HapticsPane(PaneContext&, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeStandInPane(QStringLiteral("Haptics")));
}

} // namespace tocka
