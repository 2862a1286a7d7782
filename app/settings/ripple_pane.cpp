#include "app/settings/ripple_pane.h"

#include <QVBoxLayout>

#include "app/settings/settings_panes.h"

namespace tocka {

RipplePane::RipplePane(PaneContext&, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeStandInPane(QStringLiteral("Ripple")));
}

} // namespace tocka
