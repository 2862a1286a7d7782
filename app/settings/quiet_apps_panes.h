#pragma once
// A settings pane not built yet: it says so.

#include <QWidget>

#include "app/settings/pane_context.h"

namespace tocka {

class QuietAppsPane : public QWidget {
    Q_OBJECT
public:
    explicit QuietAppsPane(PaneContext& context, QWidget* parent = nullptr);
};

class CallsPane : public QWidget {
    Q_OBJECT
public:
    explicit CallsPane(PaneContext& context, QWidget* parent = nullptr);
};

} // namespace tocka
