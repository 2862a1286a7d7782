/*
 * Lays items out in equal columns, with one routine, arrange(), both measuring and placing.
 * heightForWidth() and the size hints call it without applying, while setGeometry() calls it with
 * the final rectangle, so the promised height and the real placement follow the same arithmetic.
 * The layout owns its items until takeAt() hands them out.
 */
#include "app/settings/controls/adaptive_grid_layout.h"

#include <algorithm>

#include <QWidget>

namespace tocka {

AdaptiveGridLayout::AdaptiveGridLayout(int minColumn, int spacing, QWidget* parent)
    : QLayout(parent), minColumn_(minColumn), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The items are deleted here because the base destructor can no longer reach this class's
// takeAt().
AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void AdaptiveGridLayout::addItem(QLayoutItem* item) { items_.append(item); }
int AdaptiveGridLayout::count() const { return int(items_.size()); }
// value() gives null past the end, which is how Qt's layout loops know to stop.
QLayoutItem* AdaptiveGridLayout::itemAt(int index) const { return items_.value(index); }
QLayoutItem* AdaptiveGridLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}
Qt::Orientations AdaptiveGridLayout::expandingDirections() const { return Qt::Horizontal; }
bool AdaptiveGridLayout::hasHeightForWidth() const { return true; }
int AdaptiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }
// The width passed in is exactly three columns with their two gaps.
QSize AdaptiveGridLayout::sizeHint() const { return {minColumn_, heightForWidth(3 * minColumn_ + 2 * gap_)}; }
QSize AdaptiveGridLayout::minimumSize() const { return {minColumn_, heightForWidth(QWIDGETSIZE_MAX / 2)}; }

void AdaptiveGridLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// One gap is added because n columns need only n - 1 gaps. With columns of 220 and a gap of 14,
// width 688 gives 702 / 234 = 3 columns, and 687 gives 2.
int AdaptiveGridLayout::columnsFor(int width) const { return std::max(1, (width + gap_) / (minColumn_ + gap_)); }

int AdaptiveGridLayout::arrange(const QRect& rect, bool apply) const {
    if (items_.isEmpty()) return 0;
    const int columns = columnsFor(rect.width());
    // Integer division leaves spare pixels at the right edge: 720 wide with three columns and gaps
    // of 14 gives 230 each and 2 left over.
    const int columnWidth = std::max(1, (rect.width() - (columns - 1) * gap_) / columns);
    auto heightOf = [columnWidth](const QLayoutItem* item) {
        return item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
    };
    int y = rect.y();
    for (qsizetype first = 0; first < items_.size(); first += columns) {
        int rowHeight = 0;
        for (qsizetype i = first; i < std::min(items_.size(), first + columns); ++i)
            rowHeight = std::max(rowHeight, heightOf(items_[i]));
        if (apply) {
            for (qsizetype i = first; i < std::min(items_.size(), first + columns); ++i) {
                const int column = int(i - first);
                items_[i]->setGeometry(QRect(rect.x() + column * (columnWidth + gap_), y, columnWidth, rowHeight));
            }
        }
        y += rowHeight + gap_;
    }
    // Takes back the gap added after the last row: rows of 100 and 80 with a gap of 14 give 208 -
    // 14 = 194.
    return y - gap_ - rect.y();
}

} // namespace tocka
