#pragma once
// SymbolIcon: the one map from the symbol names tools and panes use ("gearshape", "timer",
// "checkmark.circle.fill") to pictures. A symbol is looked up in the desktop's icon theme under
// its freedesktop names (symbolic ones first) and tinted in one colour: the palette's text
// colour, so it follows light and dark, or a status colour. When the theme has none, the glyph
// is drawn in code. Icons render at whatever size and scale they are asked for.

#include <string_view>

#include <QColor>
#include <QIcon>
#include <QStringList>

namespace tocka {

namespace SymbolIcon {

// The icon-theme names tried for `symbol`, in order; empty for a symbol with no theme picture
// (it is always drawn).
QStringList themeNames(std::string_view symbol);

// Makes theme icons findable in a bare session: the XDG data folders' "icons" on the search
// path, and Adwaita as the theme when the desktop names none (else as the fallback theme).
// Called once at start-up, after the application object exists.
void prepareIconTheme();

// The symbol as an icon. With an invalid `tint` the icon takes the text colour of the palette
// it is drawn with (the widget's, at paint time).
QIcon icon(std::string_view symbol, const QColor& tint = QColor());

} // namespace SymbolIcon

} // namespace tocka
