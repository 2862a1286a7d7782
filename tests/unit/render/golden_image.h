#pragma once
// Golden images for drawing tests: a drawn image is compared with a PNG kept in
// tests/unit/render/golden/. Sizes must match exactly; pixels may differ by at most 8 in each
// channel on 99.5 % of them (font rasterisers differ slightly between builds).
//
// TOCKA_UPDATE_GOLDEN=1 rewrites the golden PNGs instead of comparing. On a mismatch the drawn
// image and a difference image (differing pixels in red over a faded copy) are written to
// golden-failures/ in the working directory, and the message names them.

#include <string>

#include <QImage>
#include <gtest/gtest.h>

namespace tocka::testing {

// Drawing text needs a QGuiApplication; this makes one (offscreen) when there is none yet.
void ensureGuiApplication();

::testing::AssertionResult matchesGolden(const QImage& drawn, const std::string& name);

// Draws twice and returns the second drawing. The first drawing of a glyph at a size differs
// slightly from later ones (Qt fills its glyph cache), so tests that compare two drawings pixel
// for pixel compare settled ones.
template <typename Draw>
QImage settled(Draw draw) {
    (void)draw();
    return draw();
}

} // namespace tocka::testing
