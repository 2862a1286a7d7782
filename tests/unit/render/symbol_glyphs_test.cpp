#include "render/icons/symbol_glyphs.h"

#include <map>
#include <set>
#include <string>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tocka {
namespace {

constexpr int kMargin = 4;

// `symbol` drawn in black into a `side` square, in the middle of a canvas `kMargin` wider on
// every side.
QImage drawn(std::string_view symbol, int side, bool* hasDrawing = nullptr) {
    QImage image(side + 2 * kMargin, side + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool own = drawSymbolGlyph(painter, symbol, QRectF(kMargin, kMargin, side, side), Qt::black);
    painter.end();
    if (hasDrawing) *hasDrawing = own;
    return image;
}

// The share of the canvas's pixels that are mostly covered.
double inkedShare(const QImage& image) {
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return double(inked) / (image.width() * image.height());
}

// Whether anything was drawn outside the square, beyond one pixel of antialiasing.
bool spillsOver(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool outside = x < kMargin - 1 || y < kMargin - 1 || x > image.width() - kMargin ||
                                 y > image.height() - kMargin;
            if (outside && qAlpha(image.pixel(x, y)) > 0) return true;
        }
    return false;
}

// The one list of symbol names: every name has a drawing of its own, different from the
// placeholder and from every other symbol's, inside its square, at every size the app uses.
TEST(SymbolGlyphs, EverySymbolTheAppNamesHasItsOwnDrawing) {
    const std::vector<std::string_view> names = symbolGlyphNames();
    ASSERT_GE(names.size(), 70u);
    std::set<std::string_view> seen;
    for (const int side : {16, 32, 64}) {
        const QImage placeholder = drawn("no.such.symbol", side);
        std::map<QByteArray, std::string> pictures;
        for (const std::string_view name : names) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(side));
            if (side == 16) EXPECT_TRUE(seen.insert(name).second) << "listed twice";
            EXPECT_TRUE(hasSymbolGlyph(name));
            bool own = false;
            const QImage image = drawn(name, side, &own);
            EXPECT_TRUE(own);
            EXPECT_NE(image, placeholder);
            const double share = inkedShare(image);
            EXPECT_GT(share, 0.04);
            EXPECT_LT(share, 0.75);
            EXPECT_FALSE(spillsOver(image));
            const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            const auto [other, fresh] = pictures.emplace(bytes, std::string(name));
            EXPECT_TRUE(fresh) << "draws the same picture as " << other->second;
        }
    }
}

TEST(SymbolGlyphs, AnUnknownSymbolDrawsThePlaceholder) {
    EXPECT_FALSE(hasSymbolGlyph("no.such.symbol"));
    bool own = true;
    const QImage image = drawn("no.such.symbol", 32, &own);
    EXPECT_FALSE(own);
    EXPECT_GT(inkedShare(image), 0.04);
}

} // namespace
} // namespace tocka
