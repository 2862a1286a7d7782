#pragma once
// A settings pane not built yet: it says so.

#include <QWidget>

#include "app/settings/pane_context.h"

namespace tocka {

class SoundsPane : public QWidget {
    Q_OBJECT
public:
    explicit SoundsPane(PaneContext& context, QWidget* parent = nullptr);
};

} // namespace tocka
