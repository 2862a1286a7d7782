/*
 * Turns the palette's hex texts into Qt colours and hands them out as shared constants. Each brand
 * accessor parses its text through brandColor() on its first call, then returns a reference to the
 * same object.
 */
#include "app/settings/controls/brand_colors.h"

#include "core/click/ripple_look.h"

namespace tocka {

QColor brandColor(std::string_view hex) {
    // An unreadable text raises no error: it shows up on screen as the fallback orange.
    if (const std::optional<RGBA> rgba = RGBA::fromHex(hex)) return QColor::fromRgbF(float(rgba->r), float(rgba->g), float(rgba->b), float(rgba->a));
    return QColor::fromRgbF(1.0f, 0.35f, 0.12f, 1.0f);
}

// Function-local statics: made once, also when first asked for from two threads at once.
const QColor& brandOrange() {
    static const QColor color = brandColor(Brand::orange);
    return color;
}
const QColor& brandCobalt() {
    static const QColor color = brandColor(Brand::cobalt);
    return color;
}
const QColor& brandMint() {
    static const QColor color = brandColor(Brand::mint);
    return color;
}
const QColor& brandMidnight() {
    static const QColor color = brandColor(Brand::midnight);
    return color;
}
const QColor& brandCream() {
    static const QColor color = brandColor(Brand::cream);
    return color;
}
// Built from numbers, so neither status colour depends on the palette or the parser.
const QColor& successGreen() {
    static const QColor color(0x1F, 0x9D, 0x55);
    return color;
}
const QColor& errorRed() {
    static const QColor color(0xD7, 0x2C, 0x2C);
    return color;
}

} // namespace tocka
