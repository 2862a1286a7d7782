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
    // Replaces the label (and the accessible name).
    void setLabel(const QString& text);
    void refresh();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Where the indicator and the first line of text are drawn at the current size: the text
    // block sits centred in a taller widget (a row stretched by its neighbours), and the
    // indicator centred on its first line.
    QRect shownIndicator() const;
    QRect shownFirstLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The indicator's box and where the text starts, for a widget `width` wide.
    QRect indicatorRect() const;
    QRect textRect(int width, int height) const;
    // The first line's band: as tall as the indicator or a line of text, whichever is taller.
    int lineHeight() const;
    // Where the text block starts at the current height.
    int contentTop() const;

    Binding<bool> value_;
    QString shown_;
};

} // namespace tocka
