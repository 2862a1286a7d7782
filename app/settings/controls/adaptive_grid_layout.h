#pragma once
// AdaptiveGridLayout: items in as many equal columns as fit (each at least `minColumn` wide,
// `spacing` between columns and between rows, at least one column), filled row by row; the
// height follows the width. A row is as tall as its tallest item at the column's width (an item
// whose height depends on its width is asked for that width).

#include <QLayout>
#include <QList>

namespace tocka {

class AdaptiveGridLayout : public QLayout {
public:
    AdaptiveGridLayout(int minColumn, int spacing, QWidget* parent = nullptr);
    ~AdaptiveGridLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    // Never asks for more than one column's width. The heights are those of three columns and
    // of one row: the real height comes from heightForWidth (a minimum of one column's height
    // would make every parent that tall, however wide it is).
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    int columnsFor(int width) const;

private:
    // Places the items in `rect` when `apply`; returns the height they take.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int minColumn_;
    int gap_;
};

} // namespace tocka
