#pragma once
// The app's brand colours as Qt colours, made once on first use from the palette's hex texts.

#include <string_view>

#include <QColor>

namespace tocka {

// The colour of a hex text ("#FF5A1F"); the fallback orange (1.0, 0.35, 0.12) when the text is
// not a colour.
QColor brandColor(std::string_view hex);

const QColor& brandOrange();
const QColor& brandCobalt();
const QColor& brandMint();
const QColor& brandMidnight();
const QColor& brandCream();

// The status colours of the panes: green for "works", red for errors.
const QColor& successGreen();
const QColor& errorRed();

} // namespace tocka
