// The small controls of the stats views: a one-line elided name, digits of one width, and the
// scaled card preview.

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/settings/controls/card_preview.h"
#include "app/settings/controls/elided_label.h"
#include "app/settings/controls/tabular_digits_label.h"
#include "render/share/card_style.h"

namespace tocka {
namespace {

// Text from outside may hold line breaks, tabs or markup. fullText() and the accessible name keep
// all of it on one line, and only the drawn text() is shortened.
TEST(ElidedLabelTest, ShowsOutsideTextOnOneLineCutToItsWidth) {
    struct Case {
        const char* name;
        QString text;
        int width;
        QString full;
        bool cut;
    } cases[] = {
        {"fits", "Firefox", 400, "Firefox", false},
        {"line breaks", "Figma\nDesign\u2028Tool\tX", 400, "Figma Design Tool X", false},
        {"markup stays text", "<b>Bold</b> & co", 400, "<b>Bold</b> & co", false},
        {"too long", QString(200, QLatin1Char('W')), 120, QString(200, QLatin1Char('W')), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ElidedLabel label(c.text);
        label.resize(c.width, 20);
        // Qt delivers the resize when the widget is shown, so the text is fitted to the width from
        // here on.
        label.show();
        EXPECT_EQ(label.fullText(), c.full);
        EXPECT_EQ(label.accessibleName(), c.full);
        EXPECT_EQ(label.textFormat(), Qt::PlainText);
        EXPECT_FALSE(label.text().contains(QLatin1Char('\n')));
        EXPECT_EQ(label.text() != c.full, c.cut);
        EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), c.width);
        // The tool tip appears only when something was cut; otherwise it would repeat the label.
        EXPECT_EQ(label.toolTip(), c.cut ? c.full : QString());
    }
}

TEST(TabularDigitsLabelTest, EveryDigitTakesTheWidthOfTheWidestOne) {
    // The card face draws "1" much narrower than "8"; laid out here, numbers of one length
    // take one width.
    const QFont face = cardFont(22, CardWeight::bold);
    // The premise of the test: in a face whose digits were equally wide, the comparisons below
    // would hold without any help from the label.
    ASSERT_LT(QFontMetricsF(face).horizontalAdvance(QStringLiteral("111")),
              QFontMetricsF(face).horizontalAdvance(QStringLiteral("888")));
    EXPECT_DOUBLE_EQ(TabularDigitsLabel::tabularWidth(QStringLiteral("111"), face),
                     TabularDigitsLabel::tabularWidth(QStringLiteral("808"), face));
    // Both texts have two digits, a point and a "k", so only the digits could make a difference.
    EXPECT_DOUBLE_EQ(TabularDigitsLabel::tabularWidth(QStringLiteral("1.1k"), face),
                     TabularDigitsLabel::tabularWidth(QStringLiteral("9.8k"), face));
    // Other characters keep their own advance.
    EXPECT_DOUBLE_EQ(TabularDigitsLabel::tabularWidth(QStringLiteral(" min"), face),
                     QFontMetricsF(face).horizontalAdvance(QStringLiteral(" min")));

    TabularDigitsLabel label(QStringLiteral("111"));
    label.setFont(face);
    // The hint is taken with the narrowest digits and must not move when the widest replace them,
    // or a changing number would shift its surroundings.
    const QSize narrow = label.sizeHint();
    label.setText(QStringLiteral("888"));
    EXPECT_EQ(label.sizeHint(), narrow);
    EXPECT_EQ(label.text(), "888");
}

TEST(CardPreviewTest, TheCardIsScaledIntoItsFrameAndDrawnOncePerChange) {
    struct Case {
        QSize canvas;
        double scale;
        QSize frame;
    } cases[] = {{{1080, 1350}, 0.2, {216, 270}}, {{1600, 900}, 0.3, {480, 270}}, {{1080, 1080}, 0.32, {346, 346}}};
    // Frames are rounded to whole pixels: 1080 x 0.32 is 345.6 and gives 346.
    for (const Case& c : cases) {
        CardPreview preview(QStringLiteral("Preview"));
        int draws = 0;
        // The card: red left half, blue right half.
        preview.setCard(c.canvas, c.scale, [&, canvas = c.canvas](QPainter& painter) {
            ++draws;
            painter.fillRect(QRect(0, 0, canvas.width() / 2, canvas.height()), Qt::red);
            // The right half takes the remainder, so the halves cover an odd width without a gap.
            painter.fillRect(QRect(canvas.width() / 2, 0, canvas.width() - canvas.width() / 2, canvas.height()), Qt::blue);
        });
        EXPECT_EQ(preview.size(), c.frame);
        EXPECT_EQ(preview.sizeHint(), c.frame);
        // Grabbing paints the widget, and this first paint is what runs the callback.
        const QImage shown = preview.grab().toImage();
        // Sampled at a quarter and three quarters of the width, well away from the seam where
        // scaling mixes the colours.
        EXPECT_EQ(shown.pixelColor(c.frame.width() / 4, c.frame.height() / 2), QColor(Qt::red));
        EXPECT_EQ(shown.pixelColor(c.frame.width() * 3 / 4, c.frame.height() / 2), QColor(Qt::blue));
        // Rounded corners: the very corner is left out.
        EXPECT_NE(shown.pixelColor(0, 0), QColor(Qt::red));
        preview.grab();
        EXPECT_EQ(draws, 1) << "a second paint reuses the picture";
        // Only marks the picture as out of date; the callback runs again at the next paint.
        preview.redraw();
        EXPECT_TRUE(preview.stale());
        preview.grab();
        EXPECT_EQ(draws, 2);
        EXPECT_EQ(preview.accessibleName(), "Preview");
    }
}

} // namespace
} // namespace tocka
