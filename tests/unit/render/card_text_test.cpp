/*
 * Pins down how text is prepared and measured for a card: oneLinePlainText flattens and limits a
 * string, CardTextLine::fit chooses a pixel size and cuts when shrinking isn't enough, and the
 * chosen font must really be Dosis. The fixture makes the Qt application first, because fonts
 * can't be measured without one. Expected widths are measured here with the same card font, while
 * the height checks rely on Dosis's own proportions, so another face would fail them.
 */
#include "render/share/card_text.h"

#include <cmath>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "tests/unit/foundation/temp_dir.h"
#include "tests/unit/render/golden_image.h"

namespace tocka {
namespace {

class CardTextTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }
};

TEST_F(CardTextTest, OutsideTextBecomesOneShortLine) {
    // One character to a reader but two QChars (a surrogate pair), so a cut by length can fall in
    // the middle of it.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString text;
        QString line;
    };
    // Each break or control character becomes its own space and runs aren't collapsed: "\r\n"
    // gives two spaces. After kMaxCardTextLength - 1 letters only half the emoji would fit, so all
    // of it goes; after two fewer than the limit it fits exactly and only "yz" is lost.
    const Case cases[] = {
        {"line breaks", QStringLiteral("Line one\nLine two\r\nthree"), QStringLiteral("Line one Line two  three")},
        {"tabs and separators", QStringLiteral("a\tb\u2028c\u2029d\u0007e"), QStringLiteral("a b c d e")},
        {"markup stays text", QStringLiteral("<b>Bold</b> &amp; <a href='x'>"), QStringLiteral("<b>Bold</b> &amp; <a href='x'>")},
        {"very long", QString(10000, QLatin1Char('x')), QString(kMaxCardTextLength, QLatin1Char('x'))},
        {"a pair across the cut is left out", QString(kMaxCardTextLength - 1, QLatin1Char('x')) + emoji,
         QString(kMaxCardTextLength - 1, QLatin1Char('x'))},
        {"a pair before the cut stays", QString(kMaxCardTextLength - 2, QLatin1Char('x')) + emoji + QStringLiteral("yz"),
         QString(kMaxCardTextLength - 2, QLatin1Char('x')) + emoji},
    };
    for (const Case& c : cases) EXPECT_EQ(oneLinePlainText(c.text), c.line) << c.name;
}

TEST_F(CardTextTest, FitShrinksToTheLeastScaleThenCutsAtTheEnd) {
    const QString number = QStringLiteral("4,218,907");
    // The limits below are fractions of this measured width, so the cases don't depend on the
    // exact advance of Dosis's digits.
    const qreal natural = QFontMetricsF(cardFont(200, CardWeight::heavy)).horizontalAdvance(number);
    struct Case {
        const char* name;
        qreal maxWidth;
        double minScale;
        qreal maxHeight;
        int leastSize; // the size must lie in leastSize...mostSize
        int mostSize;
        bool cut;
    };
    // At 0.7 of the natural width about 0.7 × 200 = 140 pixels fit, hence 130 to 140. At 0.2 the
    // text would need about 40, but the least scale stops at 0.4 × 200 = 80, so it is cut. In the
    // last row a box of 20 can't hold size 100, yet the text stays whole: only the width makes a
    // cut.
    const Case cases[] = {
        {"fits as it is", natural + 1, 0.4, 1e9, 200, 200, false},
        {"shrinks to fit the width", natural * 0.7, 0.4, 1e9, 130, 140, false},
        {"never below the least scale, then cut", natural * 0.2, 0.4, 1e9, 80, 80, true},
        {"no shrinking allowed: cut", natural * 0.7, 1.0, 1e9, 200, 200, true},
        // Dosis's line height is 1.26 em: a box of 150 holds 118 pixels.
        {"shrinks to fit the height", natural + 1, 0.4, 150, 118, 118, false},
        {"height below the least scale", natural + 1, 0.5, 20, 100, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CardTextLine line = CardTextLine::fit(number, 200, CardWeight::heavy, c.maxWidth, c.minScale, c.maxHeight);
        EXPECT_GE(line.size, c.leastSize);
        EXPECT_LE(line.size, c.mostSize);
        EXPECT_EQ(line.font.pixelSize(), line.size);
        EXPECT_NEAR(line.width, QFontMetricsF(line.font).horizontalAdvance(line.text), 0.01);
        EXPECT_EQ(line.text.endsWith(QChar(0x2026)), c.cut) << line.text.toStdString();
        // This holds for cut lines too, so the ellipsis counts towards the width.
        EXPECT_LE(line.width, c.maxWidth);
        // The box fits the height unless the least scale stopped the shrinking.
        EXPECT_TRUE(line.height <= c.maxHeight || line.size == int(std::ceil(200 * c.minScale))) << line.height;
        EXPECT_GT(line.baseline, 0.6 * line.size);
        EXPECT_LT(line.baseline, line.height);
    }
}

// A line's box is the face's line height, not one em: Dosis sets its lines 1.26 em apart, with
// the baseline at its ascent.
TEST_F(CardTextTest, LinesAreAsTallAsTheFacesLineHeight) {
    for (const int size : {22, 56, 200}) {
        for (const CardWeight weight : {CardWeight::medium, CardWeight::semibold, CardWeight::bold, CardWeight::heavy}) {
            SCOPED_TRACE(size);
            // The huge width rules out shrinking, so the line keeps the size asked for and its
            // height can be divided by it.
            const CardTextLine line = CardTextLine::fit(QStringLiteral("clicks"), size, weight, 1e6);
            const QFontMetricsF metrics(line.font);
            EXPECT_NEAR(line.height / size, 1.26, 0.01);
            EXPECT_DOUBLE_EQ(line.height, cardLineHeight(size, weight));
            EXPECT_NEAR(line.baseline, metrics.ascent() + metrics.leading() / 2, 0.01);
        }
    }
}

TEST_F(CardTextTest, CardsAreSetInDosisLoadedFromItsFiles) {
    EXPECT_EQ(cardFontFamily(), QStringLiteral("Dosis"));
    const struct {
        CardWeight weight;
        const char* style;
    } rows[] = {{CardWeight::medium, "Medium"}, {CardWeight::semibold, "SemiBold"}, {CardWeight::bold, "Bold"},
                {CardWeight::heavy, "ExtraBold"}};
    for (const auto& row : rows) {
        // QFontInfo reports the font Qt actually matched, whereas QFont would only repeat the
        // request and hide a fallback to another family.
        const QFontInfo info(cardFont(40, row.weight));
        EXPECT_EQ(info.family(), QStringLiteral("Dosis"));
        EXPECT_EQ(info.styleName(), QLatin1String(row.style));
        EXPECT_EQ(info.pixelSize(), 40);
    }

    // A folder without the font gives no family, and as the first of two it must not end the
    // search. The second check needs Dosis under /usr/share on the machine running the test.
    testing::TempDir empty;
    EXPECT_EQ(registerRoundedFont({QString::fromStdString(empty.path().string())}), std::nullopt);
    EXPECT_EQ(registerRoundedFont({QString::fromStdString(empty.path().string()), QStringLiteral("/usr/share")}),
              QStringLiteral("Dosis"));
}

} // namespace
} // namespace tocka
