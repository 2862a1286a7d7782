#pragma once
// One line of plain text on a card, laid out in a box as tall as the face's line height (its
// ascent, descent and leading; Dosis: 1.26 em) with the baseline at the face's ascent. Texts may
// shrink to fit a width (down to a least scale) and are cut at the end with an ellipsis when even
// that is too wide.
//
// Outside texts (app names) are plain text of any length: line breaks and other control
// characters become blanks, and only the first kMaxCardTextLength UTF-16 units are laid out, so
// a name of 10,000 characters costs no more than a long one.

#include <optional>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include "render/share/card_style.h"

class QPainter;

namespace tocka {

inline constexpr qsizetype kMaxCardTextLength = 256;

// The texts of one stat on a card: title (upper case), value and an optional detail line.
struct CardStatText {
    QString title;
    QString value;
    std::optional<QString> detail;
    bool operator==(const CardStatText&) const = default;
};

// `text` on one line: control, line and paragraph separator characters as blanks, cut to
// kMaxCardTextLength units (never inside a surrogate pair).
QString oneLinePlainText(const QString& text);

// The height of a line's box: the face's line height at the pixel size and weight.
qreal cardLineHeight(int pixelSize, CardWeight weight);

struct CardTextLine {
    QString text;    // as drawn (one line, possibly shortened with "…")
    QFont font;
    int size = 0;    // pixel size used
    qreal height = 0;   // the line's box: the face's line height at `size`
    qreal width = 0;    // advance of `text`
    qreal baseline = 0; // from the top of the box

    // Lays out `text` at `pixelSize`, shrinking it while it is wider than `maxWidth` or its box
    // taller than `maxHeight`, but not below `minScale` of `pixelSize`; then cutting it at the
    // end. A `minScale` of 1 never shrinks.
    static CardTextLine fit(const QString& text, int pixelSize, CardWeight weight, qreal maxWidth,
                            double minScale = 1.0, qreal maxHeight = 1e9);

    // Draws the line with its box's top-left corner at `topLeft`.
    void draw(QPainter& painter, QPointF topLeft, const QColor& color) const;
};

} // namespace tocka
