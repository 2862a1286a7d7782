#pragma once
// Toggle: a checkbox bound to a flag. Refreshing from the binding never writes back. A long
// text wraps onto as many lines as it needs instead of widening the pane, and the whole text
// takes the click, as a checkbox label does.

#include <QCheckBox>

#include "app/settings/controls/binding.h"

namespace tocka {

class Toggle : public QCheckBox {
    Q_OBJECT
public:
    Toggle(const QString& text, Binding<bool> value, QWidget* parent = nullptr);
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The indicator's box and where the text starts, for a widget `width` wide.
    QRect indicatorRect() const;
    QRect textRect(int width, int height) const;

    Binding<bool> value_;
    QString shown_;
};

} // namespace tocka
