#pragma once
// Symbol glyphs drawn in code: one for every symbol name the app shows (panes, tools, modes and
// their icon choices, menu items and status marks), so every symbol has a picture where the
// desktop's icon theme has none, and the status marks whose colour carries meaning (a green
// check, an orange warning) always look the same. Drawn in one colour into any square, so they
// stay sharp at every size and scale.

#include <string_view>
#include <vector>

#include <QColor>
#include <QRectF>

class QPainter;

namespace tocka {

// Draws `symbol` into `box` in `ink`. Symbols without a drawing of their own get a neutral
// rounded square with a dot. Returns whether the symbol has a drawing of its own.
bool drawSymbolGlyph(QPainter& painter, std::string_view symbol, const QRectF& box, const QColor& ink);

// Whether drawSymbolGlyph has a drawing of its own for `symbol`.
bool hasSymbolGlyph(std::string_view symbol);

// The one list of symbol names the app uses: every name that has a drawing, in table order. A
// symbol named anywhere in the app must be in it.
std::vector<std::string_view> symbolGlyphNames();

} // namespace tocka
