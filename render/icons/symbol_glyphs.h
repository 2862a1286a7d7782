#pragma once
// Symbol glyphs drawn in code for the symbols the desktop's icon theme has no picture for, and
// for the status marks whose colour carries meaning (a green check, an orange warning). Drawn
// in one colour into any square, so they stay sharp at every size and scale.

#include <string_view>

#include <QColor>
#include <QRectF>

class QPainter;

namespace tocka {

// Draws `symbol` into `box` in `ink`. Symbols without a drawing of their own get a neutral
// rounded square with a dot. Returns whether the symbol has a drawing of its own.
bool drawSymbolGlyph(QPainter& painter, std::string_view symbol, const QRectF& box, const QColor& ink);

// Whether drawSymbolGlyph has a drawing of its own for `symbol`.
bool hasSymbolGlyph(std::string_view symbol);

} // namespace tocka
