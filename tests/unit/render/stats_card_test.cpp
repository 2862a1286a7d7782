/*
 * Checks how click statistics become a shareable card: its wording, its pixels and its PNG bytes.
 * The fixture pins the calendar, the locale and the present moment, so day ranges and streaks come
 * out the same whenever the tests run. card() joins a StatsData with a range and a shape, and the
 * tests then call texts(), render() or pngData() on the resulting view, handing over the locale at
 * the call. Rendered cards are held against golden images, measured by the colour of their large
 * number, or compared with a second render.
 */
#include "render/share/stats_card.h"

#include <chrono>
#include <limits>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "tests/unit/render/golden_image.h"

namespace tocka {
namespace {

// An en dash, expected as the best day when there are no days at all, where the other two figures
// read zero.
const QString kDash = QStringLiteral("\u2013");

// Statistics of a made-up user, seen on Tuesday 15 December 2026 at 15:30 in Berlin.
class StatsCardTest : public ::testing::Test {
protected:
    // Must stay declared before the two members below: members are initialised in declaration
    // order, and both initialisers use the calendar.
    CalendarHelper calendar{"Europe/Berlin"};
    CardLocale where{calendar, QLocale(QLocale::English, QLocale::UnitedStates)};
    Date now = *calendar.date(2026, 12, 15, 15, 30);

    // Runs before each test body, because drawing text with QPainter needs a running
    // QGuiApplication.
    void SetUp() override { testing::ensureGuiApplication(); }

    // One day's entry; the count between the right clicks and the scroll ticks is zero in all of
    // these tests.
    static DayStats day(std::int64_t left, std::int64_t right, std::int64_t scroll,
                        std::map<std::string, std::int64_t, std::less<>> apps) {
        return DayStats{left, right, 0, scroll, std::move(apps)};
    }

    static StatsData sample() {
        StatsData stats;
        stats.days["2026-11-20"] = day(5210, 310, 4200, {{"com.spotify.Client", 5000}, {"org.mozilla.firefox", 400}});
        // One day too old for the week: counting today, the last 7 days reach back from 15 to 9
        // December.
        stats.days["2026-12-08"] = day(1400, 90, 800, {{"com.spotify.Client", 1490}});
        stats.days["2026-12-09"] = day(1100, 100, 1300, {{"com.figma.Desktop", 700}, {"org.mozilla.firefox", 500}});
        stats.days["2026-12-12"] = day(3800, 200, 2900, {{"com.figma.Desktop", 2600}, {"code", 1400}});
        // With the 15th this makes a streak of 2 days; the missing 13th ends it.
        stats.days["2026-12-14"] = day(2300, 120, 1700, {{"org.mozilla.firefox", 1600}, {"code", 800}});
        stats.days["2026-12-15"] = day(1700, 100, 1580, {{"com.figma.Desktop", 900}, {"code", 900}});
        stats.appNames = {{"com.spotify.Client", "Spotify"}, {"org.mozilla.firefox", "Firefox"},
                          {"com.figma.Desktop", "Figma"}, {"code", "Code"}};
        return stats;
    }

    StatsCardView card(StatsData stats, StatsCardRange range, StatsCardShape shape) const {
        return StatsCardView{std::move(stats), range, shape, now, QStringLiteral("tocka.app")};
    }
};

TEST_F(StatsCardTest, CanvasSizesAndPngsWhateverTheShape) {
    const struct {
        StatsCardShape shape;
        const char* raw;
        QSize size;
        double preview;
    } rows[] = {{StatsCardShape::portrait, "Portrait", {1080, 1350}, 0.2},
                {StatsCardShape::landscape, "Landscape", {1600, 900}, 0.3}};
    // The loop indexes both lists by the same i, so a shape added without a row here must stop the
    // test before it reads past the end of rows.
    ASSERT_EQ(kStatsCardShapeAllCases.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].raw);
        EXPECT_EQ(kStatsCardShapeAllCases[i], rows[i].shape);
        EXPECT_EQ(fromRaw<StatsCardShape>(rows[i].raw), rows[i].shape);
        EXPECT_EQ(canvasSize(rows[i].shape), rows[i].size);
        EXPECT_EQ(previewScale(rows[i].shape), rows[i].preview);
        const std::optional<QByteArray> png = card(sample(), StatsCardRange::week, rows[i].shape).pngData(where);
        // Has to be an ASSERT, since the next lines dereference the optional.
        ASSERT_TRUE(png);
        EXPECT_TRUE(png->startsWith("\x89PNG"));
        // Decoding the bytes again shows that the file holds a complete image at full canvas size,
        // not just a PNG signature.
        EXPECT_EQ(QImage::fromData(*png, "PNG").size(), rows[i].size);
    }
    EXPECT_EQ(toRaw(StatsCardRange::week), "This week");
    EXPECT_EQ(fromRaw<StatsCardRange>("All time"), StatsCardRange::allTime);
    // Parsing a raw name is case-sensitive and gives nullopt for an unknown one.
    EXPECT_EQ(fromRaw<StatsCardRange>("all time"), std::nullopt);
}

TEST_F(StatsCardTest, TextsFollowTheRangeWhileTheStatsStayAllTime) {
    StatsData oldOnly;
    // 14 days before the fixture's present, so the week's number is 0 and the app line is missing,
    // yet the best day still reads 40 and the scroll ticks 7.
    oldOnly.days["2026-12-01"] = day(40, 0, 7, {{"x.app", 40}});
    StatsData oneDay;
    // Has no entry in appNames, so the card falls back to the raw identifier.
    oneDay.days["2026-12-15"] = day(1, 0, 0, {{"org.example.Unnamed", 1}});
    const std::array<CardStatText, 3> emptyStats{{{"STREAK", "0 days", std::nullopt},
                                                  {"BEST DAY", kDash, std::nullopt},
                                                  {"SCROLL TICKS", "0", std::nullopt}}};
    struct Case {
        const char* name;
        StatsData stats;
        StatsCardRange range;
        StatsCardTexts texts;
    };
    // For the sample, the week adds 1,200 + 4,000 + 2,420 + 1,800 = 9,420 clicks; all time adds
    // 1,490 and 5,520 to reach 16,430. Scroll ticks total 12,480, shown as 12k in both ranges.
    // Figma leads the week with 4,200, but over all time Spotify's 6,490 comes first and pushes
    // Firefox out of the three names.
    const Case cases[] = {
        {"this week", sample(), StatsCardRange::week,
         {"Last 7 days", "9,420", {{{"STREAK", "2 days", std::nullopt}, {"BEST DAY", "5,520", std::nullopt},
                                     {"SCROLL TICKS", "12k", std::nullopt}}},
          "Most clicked: Figma, Code, Firefox", "tocka.app"}},
        {"all time", sample(), StatsCardRange::allTime,
         {"All time", "16,430", {{{"STREAK", "2 days", std::nullopt}, {"BEST DAY", "5,520", std::nullopt},
                                  {"SCROLL TICKS", "12k", std::nullopt}}},
          "Most clicked: Spotify, Figma, Code", "tocka.app"}},
        {"empty", StatsData{}, StatsCardRange::week, {"Last 7 days", "0", emptyStats, std::nullopt, "tocka.app"}},
        {"clicks only more than 6 days back", oldOnly, StatsCardRange::week,
         {"Last 7 days", "0", {{{"STREAK", "0 days", std::nullopt}, {"BEST DAY", "40", std::nullopt},
                                {"SCROLL TICKS", "7", std::nullopt}}},
          std::nullopt, "tocka.app"}},
        {"one day, one unnamed app", oneDay, StatsCardRange::allTime,
         {"All time", "1", {{{"STREAK", "1 day", std::nullopt}, {"BEST DAY", "1", std::nullopt},
                             {"SCROLL TICKS", "0", std::nullopt}}},
          "Most clicked: org.example.Unnamed", "tocka.app"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatsCardTexts texts = card(c.stats, c.range, StatsCardShape::portrait).texts(where);
        EXPECT_EQ(texts.rangeLabel, c.texts.rangeLabel);
        EXPECT_EQ(texts.number, c.texts.number);
        EXPECT_EQ(texts.stats, c.texts.stats);
        EXPECT_EQ(texts.appLine, c.texts.appLine);
        EXPECT_EQ(texts.footer, c.texts.footer);
    }

    StatsCardView noSite = card(sample(), StatsCardRange::week, StatsCardShape::portrait);
    // An empty host leaves the footer out altogether instead of giving an empty string.
    noSite.footerHost.clear();
    EXPECT_EQ(noSite.texts(where).footer, std::nullopt);
    // The digit grouping comes from the locale passed to texts(), not from the view.
    EXPECT_EQ(card(sample(), StatsCardRange::allTime, StatsCardShape::portrait)
                  .texts({calendar, QLocale(QLocale::German, QLocale::Germany)})
                  .number,
              QStringLiteral("16.430"));
}

TEST_F(StatsCardTest, MatchesTheGoldenImages) {
    StatsData millions = sample();
    // Raises the all-time number to 4,214,907, seven digits, without adding an app.
    millions.days["2025-06-01"] = day(4198477, 0, 0, {});
    struct Case {
        const char* golden;
        StatsData stats;
        StatsCardRange range;
        StatsCardShape shape;
    };
    const Case cases[] = {
        {"stats_card_portrait_week", sample(), StatsCardRange::week, StatsCardShape::portrait},
        {"stats_card_portrait_all_time", sample(), StatsCardRange::allTime, StatsCardShape::portrait},
        {"stats_card_landscape_week", sample(), StatsCardRange::week, StatsCardShape::landscape},
        {"stats_card_landscape_all_time", sample(), StatsCardRange::allTime, StatsCardShape::landscape},
        {"stats_card_empty", StatsData{}, StatsCardRange::week, StatsCardShape::portrait},
        {"stats_card_landscape_millions", millions, StatsCardRange::allTime, StatsCardShape::landscape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const QImage image = card(c.stats, c.range, c.shape).render(where);
        EXPECT_TRUE(testing::matchesGolden(image, c.golden));
    }
}

// The bounding box of the pixels close to the brand orange below the header (the large number).
QRect orangeBox(const QImage& image) {
    // Starts as a null rectangle, which a union ignores, so the first matching pixel sets the box.
    // If nothing matches it stays null with left() at 0, and the caller's check of the left margin
    // fails.
    QRect box;
    for (int y = 240; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may be off by at most 9, which leaves out edge pixels blended strongly
            // with the background.
            if (std::abs(c.red() - 255) < 10 && std::abs(c.green() - 90) < 10 && std::abs(c.blue() - 31) < 10)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

TEST_F(StatsCardTest, TheLargestCountStaysOnOneLineInsideTheCard) {
    StatsData stats;
    // The other counts stay zero, so the total is exactly the largest 64-bit value; one more click
    // would not fit.
    stats.days["2026-12-15"] = day(std::numeric_limits<std::int64_t>::max(), 0, 0, {});
    for (StatsCardShape shape : kStatsCardShapeAllCases) {
        const StatsCardView view = card(stats, StatsCardRange::allTime, shape);
        ASSERT_EQ(view.texts(where).number, QStringLiteral("9,223,372,036,854,775,807"));
        const QRect box = orangeBox(view.render(where));
        const int size = shape == StatsCardShape::portrait ? 220 : 260;
        // Both sides keep a margin of 80 pixels: the number must end by x = 1000 on the portrait
        // card and by 1520 on the landscape one.
        EXPECT_GE(box.left(), 80);
        EXPECT_LE(box.right(), canvasSize(shape).width() - 80);
        // Digits are about 0.73 of the size tall: one line, at least half the size.
        EXPECT_LT(box.height(), size);
        // Gives about 78 pixels for portrait and 93 for landscape; a number shrunk below roughly
        // half its size fails here, while one wrapped onto a second line at full size would break
        // the upper limit.
        EXPECT_GT(box.height(), 0.73 * size / 2 - 2);
    }
}

TEST_F(StatsCardTest, OutsideNamesStayOnOneLineAndCostNoMoreThanShortOnes) {
    const QString longName = QString(10000, QLatin1Char('W'));
    struct Case {
        const char* name;
        std::string stored;
        QString drawnLike;
    };
    // A name is drawn as if cut to its first 300 characters, and each line break character counts
    // as one space, so "\r\n" turns into two.
    const Case cases[] = {
        {"ten thousand characters", longName.toStdString(), longName.left(300)},
        {"line breaks", "Two\nLines\r\n<b>Bold</b>", QStringLiteral("Two Lines  <b>Bold</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatsData stats;
        stats.days["2026-12-15"] = day(5, 0, 0, {{"a.app", 5}});
        stats.appNames["a.app"] = c.stored;
        // A copy that differs in the stored name alone, so any differing pixel comes from how that
        // name is handled.
        StatsData plain = stats;
        plain.appNames["a.app"] = c.drawnLike.toStdString();

        // Rendered before the clock starts, so the time limit covers just the card with the
        // outside name.
        const QImage expected = testing::settled([&] { return card(plain, StatsCardRange::week, StatsCardShape::portrait).render(where); });
        const auto start = std::chrono::steady_clock::now();
        const QImage drawn = card(stats, StatsCardRange::week, StatsCardShape::portrait).render(where);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // Compares the pixels exactly, with no tolerance as both images come from the same
        // renderer.
        EXPECT_TRUE(drawn == expected);
    }
}

} // namespace
} // namespace tocka
