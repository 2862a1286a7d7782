/*
 * Tests the companion drawings in two ways. Sheets of companions and bubbles are compared with
 * golden images, which catch changes in appearance, while other tests read pixels directly to
 * prove rules a host depends on: which area a gaze change touches, when two looks draw alike, and
 * how a bubble fades. Most drawings that contain text go through testing::settled first, so glyph
 * caching doesn't disturb the result. Bounds and offsets are worked out from the companion's size,
 * so changing a proportion in the painter usually means changing it here and redrawing the golden
 * images.
 */
#include "render/pet/companion_painter.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "tests/unit/render/golden_image.h"

namespace tocka {
namespace {

// One row of cells, each a companion drawn at `size` with room around it for hop, ring and lean.
struct PetCell {
    // petSheet overwrites the size in this look with its own argument, which lets one list of
    // cells be drawn at several sizes.
    CompanionLook look;
    CompanionMotion motion;
};

// The margin is 0.35 of the size, rounded down, on every side. At 96 that is 33, so a cell is 96 +
// 2 × 33 = 162 pixels square; at 72 it is 25 and the cell 122. Changing it changes the size of the
// sheets, and matchesGolden rejects another size outright.
QImage petSheet(const std::vector<PetCell>& cells, double size) {
    const int room = static_cast<int>(size * 0.35);
    const int side = static_cast<int>(size) + 2 * room;
    QImage image(side * static_cast<int>(cells.size()), side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be filled before anything is painted over
    // it.
    image.fill(QColor(0xE8, 0xE8, 0xE8));
    QPainter painter(&image);
    for (size_t i = 0; i < cells.size(); ++i) {
        CompanionLook look = cells[i].look;
        look.size = size;
        paintCompanion(painter, QPointF(static_cast<double>(i) * side + room, room), look, cells[i].motion);
    }
    return image;
}

class CompanionPainterTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureGuiApplication(); }
};

TEST_F(CompanionPainterTest, FiveCompanionsInTenMoods) {
    for (Companion c : kAllCompanions) {
        std::vector<PetCell> cells;
        for (PetMood m : kAllPetMoods) cells.push_back({{c, m, false, 96, {}, {}}, {}});
        // The golden file's name is built from the companion's raw value, so a changed raw value
        // needs a renamed PNG.
        const std::string name = "pet_" + std::string(toRaw(c)) + "_moods";
        EXPECT_TRUE(testing::matchesGolden(testing::settled([&] { return petSheet(cells, 96); }), name));
    }
}

TEST_F(CompanionPainterTest, TheEdgeCasesOfTheFigures) {
    // Builds a readout from positional values, in the order streak, clicks, seconds, volume,
    // muted, so each cell below can vary one of them and leave the rest neutral.
    auto readout = [](std::int64_t streak, std::int64_t clicks, double seconds, double volume, bool muted) {
        CompanionReadout r;
        r.streakDays = streak;
        r.todayClicks = clicks;
        r.recordingSeconds = seconds;
        r.pressVolume = volume;
        r.muted = muted;
        return r;
    };
    // Volumes at zero, in the middle, just above zero and absurdly large, then a muted one.
    // Converting 1e300 to an integer is undefined in C++, so that row draws properly only if the
    // value is limited first.
    const std::vector<PetCell> dials{
        {{Companion::dial, PetMood::idle, false, 96, {}, readout(0, 0, 0, 0, false)}, {}},
        {{Companion::dial, PetMood::idle, false, 96, {}, readout(0, 0, 0, 0.5, false)}, {}},
        {{Companion::dial, PetMood::idle, false, 96, {}, readout(0, 0, 0, 0.05, false)}, {}},
        {{Companion::dial, PetMood::idle, false, 96, {}, readout(0, 0, 0, 1e300, false)}, {}},
        {{Companion::dial, PetMood::surprised, false, 96, {}, readout(0, 0, 0, 0.7, true)}, {}},
    };
    EXPECT_TRUE(testing::matchesGolden(testing::settled([&] { return petSheet(dials, 96); }), "pet_dial_volumes"));
    // 9999 and 10000 sit on either side of a fifth digit. The streaks of 1, 2 and 100000 days
    // cover the smallest counts and a very wide number.
    const std::vector<PetCell> counts{
        {{Companion::thock, PetMood::idle, false, 96, {}, readout(0, 9999, 0, 0.8, false)}, {}},
        {{Companion::thock, PetMood::idle, false, 96, {}, readout(0, 10000, 0, 0.8, false)}, {}},
        {{Companion::thock, PetMood::bounce, false, 96, {}, readout(0, 42, 0, 0.8, false)}, {}},
        {{Companion::rill, PetMood::idle, false, 96, {}, readout(1, 0, 0, 0.8, false)}, {}},
        {{Companion::rill, PetMood::idle, false, 96, {}, readout(2, 0, 0, 0.8, false)}, {}},
        {{Companion::rill, PetMood::idle, false, 96, {}, readout(100000, 0, 0, 0.8, false)}, {}},
    };
    EXPECT_TRUE(testing::matchesGolden(testing::settled([&] { return petSheet(counts, 96); }), "pet_counts_badges"));
    CompanionMotion half;
    half.reelTurn = 0.25;
    CompanionMotion burst;
    burst.burst = 0.5;
    burst.hop = 1;
    CompanionMotion lean;
    lean.wobble = 1;
    lean.spin = 0.5;
    // Each row moves one thing away from rest: a turning reel, the gaze at its extremes, a burst
    // with a full hop, a wobble with spin, and last the look's flag alone. The second row is the
    // still counterpart of the first.
    const std::vector<PetCell> motion{
        {{Companion::spool, PetMood::idle, true, 96, {}, readout(0, 0, 61, 0.8, false)}, half},
        {{Companion::spool, PetMood::idle, false, 96, {}, readout(0, 0, 0, 0.8, false)}, {}},
        {{Companion::zib, PetMood::idle, false, 96, {1, 1}, {}}, {}},
        {{Companion::zib, PetMood::wink, false, 96, {-1, 0}, {}}, {}},
        {{Companion::zib, PetMood::celebrate, false, 96, {}, {}}, burst},
        {{Companion::zib, PetMood::dizzy, false, 96, {}, {}}, lean},
        {{Companion::zib, PetMood::idle, true, 96, {}, {}}, {}},
    };
    EXPECT_TRUE(testing::matchesGolden(testing::settled([&] { return petSheet(motion, 96); }), "pet_motion_gaze_badge"));
}

TEST_F(CompanionPainterTest, SizesAndTheLongestBubbleLine) {
    std::vector<PetCell> cells;
    for (Companion c : kAllCompanions) cells.push_back({{c, PetMood::excited, false, 72, {}, {}}, {}});
    EXPECT_TRUE(testing::matchesGolden(testing::settled([&] { return petSheet(cells, 72); }), "pet_size_72"));
    EXPECT_TRUE(testing::matchesGolden(testing::settled([&] { return petSheet(cells, 128); }), "pet_size_128"));

    // The longest line of all, at the small size, fits in the panel above the companion.
    std::string longest;
    // Length is counted in bytes of the std::string, and the first of equally long lines wins. A
    // companion with no line for a moment is skipped. The large counts make any numbers in the
    // text long as well.
    for (Companion c : kAllCompanions)
        for (CompanionMoment m : {CompanionMoment::welcome, CompanionMoment::firstRecording, CompanionMoment::thousandClicks,
                                  CompanionMoment::dozingOff, CompanionMoment::dizzy, CompanionMoment::longStreak})
            if (auto line = CompanionTexts::lines(c, m, 9999, 1000000); line && line->size() > longest.size()) longest = *line;
    const double size = 72;
    const QSizeF bubble = petBubbleSize(longest, size);
    // At 72 the bubble may be 144.5 wide and 136.8 - 72 - 4.32 = 60.48 high, which is what remains
    // above the companion after a small gap.
    EXPECT_LE(bubble.width(), 2 * size + 0.5);
    EXPECT_LE(bubble.height(), 1.9 * size - size - 0.06 * size) << longest;
    // Adding 0.5 before the cast rounds to the nearest pixel: 158.4 by 136.8 becomes 158 by 137.
    const QSize panel(static_cast<int>(size * 2.2 + 0.5), static_cast<int>(size * 1.9 + 0.5));
    auto draw = [&] {
        QImage image(panel, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xE8, 0xE8, 0xE8));
        QPainter painter(&image);
        // Centred, with its bottom edge 0.06 of the size above the companion, which stands on the
        // panel's lower edge. If the height limit above holds, the top can't be negative.
        const QRectF at((panel.width() - bubble.width()) / 2, panel.height() - size - 0.06 * size - bubble.height(),
                        bubble.width(), bubble.height());
        paintPetBubble(painter, at, longest, size);
        paintCompanion(painter, QPointF((panel.width() - size) / 2, panel.height() - size),
                       {Companion::spool, PetMood::idle, false, size, {}, {}}, {});
        return image;
    };
    EXPECT_TRUE(testing::matchesGolden(testing::settled(draw), "pet_bubble_small"));
}

// A host repaints only the eyes' area while the gaze alone moves: every pixel a gaze change
// alters lies inside it, for every companion and mood, lifted or leaning.
TEST_F(CompanionPainterTest, AGazeChangeAltersNoPixelOutsideTheEyesRect) {
    const double size = 96;
    const QPointF origin(40, 40);
    auto draw = [&](const CompanionLook& look, const CompanionMotion& m) {
        // The side is 40 + 96 + 40, leaving room on all sides for a hop or lean; a change clipped
        // by the image's edge would go unnoticed.
        QImage image(176, 176, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintCompanion(painter, origin, look, m);
        return image;
    };
    const QPointF gazes[] = {{0, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0.3, 0}};
    const CompanionMotion motions[] = {{}, {.hop = 0.8, .wobble = 0.3}};
    for (Companion c : kAllCompanions)
        for (PetMood mood : kAllPetMoods)
            for (const CompanionMotion& m : motions) {
                CompanionLook look{c, mood, false, size, {}, {}};
                const QImage resting = draw(look, m);
                // The rectangle is relative to the companion's origin, so it is moved there and
                // rounded outwards to whole pixels. It is taken once, with the gaze at rest, and
                // must cover every gaze tried below.
                const QRect eyes = companionEyesRect(look, m).translated(origin).toAlignedRect();
                for (QPointF gaze : gazes) {
                    look.gaze = gaze;
                    const QImage looking = draw(look, m);
                    // Grows to the smallest rectangle around all changed pixels and stays null
                    // when nothing changed, as with the gaze of (0, 0).
                    QRect changed;
                    for (int y = 0; y < looking.height(); ++y)
                        for (int x = 0; x < looking.width(); ++x)
                            if (looking.pixel(x, y) != resting.pixel(x, y)) changed |= QRect(x, y, 1, 1);
                    // One pixel of slack is allowed on each side. The null test is needed because
                    // QRect::contains returns false for a null rectangle.
                    EXPECT_TRUE(eyes.adjusted(-1, -1, 1, 1).contains(changed) || changed.isNull())
                        << toRaw(c) << " " << static_cast<int>(mood) << " gaze " << gaze.x() << "," << gaze.y() << ": changed ("
                        << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height()
                        << ") outside (" << eyes.x() << "," << eyes.y() << " " << eyes.width() << "x" << eyes.height() << ")";
                }
            }
}

// Pupils on whole device pixels: two looks that differ only in their gaze draw the same pixels
// exactly when companionPupilPixels says so (the view draws a frame of the eyes only then), at
// one and two device pixels a point; eyes without pupils ignore the gaze.
TEST_F(CompanionPainterTest, LooksDrawTheSameExactlyWhenTheirPupilPixelsAgree) {
    const double size = 96;
    auto draw = [&](const CompanionLook& look) {
        const double g = look.pupilGrid;
        QImage image(QSize(160, 160) * g, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter begins, so drawing stays in points: the picture is 32 + 96 + 32 =
        // 160 points wide at either ratio, only with more pixels.
        image.setDevicePixelRatio(g);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintCompanion(painter, QPointF(32, 32), look, {});
        return image;
    };
    // Some pairs are close enough to round to the same pixel, others not. For Zib at one pixel a
    // point, 0.022 × 96 = 2.11 is the full sideways shift: 0.3 and 0.35 give 0.63 and 0.74, both
    // 1, while 0.5 and 0.75 give 1.06 and 1.58, so 1 and 2.
    const std::pair<QPointF, QPointF> pairs[] = {
        {{0.3, 0.1}, {0.35, 0.1}}, {{0.3, 0.1}, {0.3, 0.15}}, {{0.3, 0.1}, {0.8, -0.6}},
        {{0, 0}, {0.05, 0}},       {{-1, -1}, {-0.95, -1}},   {{0.5, 0.5}, {0.75, 0.5}},
    };
    int same = 0;
    int different = 0;
    for (Companion c : kAllCompanions)
        for (PetMood mood : {PetMood::idle, PetMood::surprised, PetMood::wink, PetMood::dozing, PetMood::love})
            for (double grid : {1.0, 2.0})
                for (const auto& [a, b] : pairs) {
                    CompanionLook one{c, mood, false, size, a, {}};
                    one.pupilGrid = grid;
                    CompanionLook other = one;
                    other.gaze = b;
                    // Moods without pupils give nullopt on both sides, which compares equal, so
                    // their drawings have to be identical.
                    const bool samePupils = companionPupilPixels(one) == companionPupilPixels(other);
                    (samePupils ? same : different) += 1;
                    EXPECT_EQ(draw(one) == draw(other), samePupils)
                        << toRaw(c) << " " << static_cast<int>(mood) << " at " << grid << "x: gaze " << a.x() << ","
                        << a.y() << " against " << b.x() << "," << b.y();
                }
    // Without these counts the test could pass with pupils that never move, or with pairs that
    // never agree.
    EXPECT_GT(same, 20);
    EXPECT_GT(different, 20);
    EXPECT_EQ(companionPupilPixels({Companion::zib, PetMood::dozing, false, size, {1, 1}, {}}), std::nullopt);
    CompanionLook far{Companion::zib, PetMood::idle, false, size, {1, 1}, {}};
    EXPECT_EQ(companionPupilPixels(far), QPoint(2, 3)); // 0.022 × 96 and 0.032 × 96, rounded
    // The grid multiplies before rounding: 4.22 and 6.14 give 4 and 6 device pixels. Doubling the
    // rounded values would only happen to agree here.
    far.pupilGrid = 2;
    EXPECT_EQ(companionPupilPixels(far), QPoint(4, 6));
}

// The bubble comes and goes faded and scaled from 0.9 about its centre.
TEST_F(CompanionPainterTest, TheBubbleHalfShownIsHalfOpaqueAndScaledAboutItsCentre) {
    const std::string line = "Whoa. Slower scrolling, please.";
    const double size = 96;
    const QSizeF bubble = petBubbleSize(line, size);
    const QRectF at(10, 10, bubble.width(), bubble.height());
    auto draw = [&](double shown) {
        QImage image(QSize(static_cast<int>(bubble.width()) + 20, static_cast<int>(bubble.height()) + 20),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintPetBubble(painter, at, line, size, shown);
        return image;
    };
    struct Drawn {
        QRect box;
        int maxAlpha = 0;
    };
    // Finds the box around everything drawn and its strongest alpha. It works only on a
    // transparent background, since any pixel with alpha above zero counts as drawn.
    auto measure = [](const QImage& image) {
        Drawn d;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const int a = qAlpha(image.pixel(x, y)); a > 0) {
                    d.box |= QRect(x, y, 1, 1);
                    d.maxAlpha = std::max(d.maxAlpha, a);
                }
        return d;
    };
    const Drawn full = measure(testing::settled([&] { return draw(1); }));
    const QImage halfImage = testing::settled([&] { return draw(0.5); });
    const Drawn half = measure(halfImage);
    EXPECT_EQ(full.maxAlpha, 255);
    // Half of 255 is 127.5. The scale runs from 0.9 to 1, so half shown gives 0.9 + 0.1 × 0.5 =
    // 0.95; the slack of two pixels covers softened edges.
    EXPECT_NEAR(half.maxAlpha, 128, 2);
    EXPECT_NEAR(half.box.width(), full.box.width() * 0.95, 2);
    EXPECT_NEAR(half.box.height(), full.box.height() * 0.95, 2);
    EXPECT_NEAR(QRectF(half.box).center().x(), QRectF(full.box).center().x(), 1);
    EXPECT_NEAR(QRectF(half.box).center().y(), QRectF(full.box).center().y(), 1);
    EXPECT_TRUE(measure(draw(0)).box.isNull()) << "a bubble gone draws nothing";
    EXPECT_TRUE(testing::matchesGolden(halfImage, "pet_bubble_half_shown"));
}

TEST(ZibShape, StaysInsideItsCornersAndTheSquare) {
    // With a side of 100 the limits read as percentages of the square: 20 to 86 across and 10 to
    // 90 down. The width check keeps the shape from passing by being far too small.
    const QRectF bounds = zibShape(QRectF(0, 0, 100, 100)).boundingRect();
    EXPECT_GE(bounds.left(), 20 - 0.01);
    EXPECT_LE(bounds.right(), 86 + 0.01);
    EXPECT_GE(bounds.top(), 10 - 0.01);
    EXPECT_LE(bounds.bottom(), 90 + 0.01);
    EXPECT_GT(bounds.width(), 45); // the rounding cuts only the corners
    EXPECT_TRUE(zibShape(QRectF(0, 0, 100, 100)).contains(QPointF(45, 50)));
}

TEST(CompanionAccessibleName, NamesTheCompanionAndItsMood) {
    EXPECT_EQ(companionAccessibleName(Companion::dial, PetMood::yawn), "Dial, the tocka companion, yawn");
    EXPECT_EQ(companionAccessibleName(Companion::zib, PetMood::surprised), "Zib, the tocka companion, surprised");
}

} // namespace
} // namespace tocka
