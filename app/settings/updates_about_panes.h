#pragma once
// A settings pane not built yet: it says so.

#include <QWidget>

#include "app/settings/pane_context.h"

namespace tocka {

class UpdatesPane : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesPane(PaneContext& context, QWidget* parent = nullptr);
};

class AboutPane : public QWidget {
    Q_OBJECT
public:
    explicit AboutPane(PaneContext& context, QWidget* parent = nullptr);
};

} // namespace tocka
