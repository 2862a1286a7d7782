#pragma once
// The app's icon as a widget of a fixed size, painted as vectors at the screen's scale.

#include <QWidget>

namespace tocka {

class AppIconView : public QWidget {
    Q_OBJECT
public:
    explicit AppIconView(int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tocka
