/*
 * Follows the weekly card from click statistics to the finished picture. The fixture holds a fixed
 * fortnight and a fixed moment, WeeklySummary::make reduces them to a summary, and WeeklyCardView
 * turns that into texts, a QImage or PNG bytes. The first test compares strings; the others read
 * single pixels, compare strips of two renderings, or hold a rendering against a stored golden
 * image. Positions are pixels of the 1080 by 1080 canvas, so a change to the card's layout has to
 * be carried into the numbers used here.
 */
#include "render/share/weekly_card.h"

#include <QImage>
#include <gtest/gtest.h>

#include "tests/unit/render/golden_image.h"

namespace tocka {
namespace {

// Takes the place of the busiest day and the top app when a week has no clicks to rank; their
// detail line is then absent.
const QString kDash = QStringLiteral("\u2013");

// A fortnight of clicks in Berlin, seen on Tuesday 15 December 2026 at 15:30.
class WeeklyCardTest : public ::testing::Test {
protected:
    // Has to be declared before `where` and `now`: members are initialised in order of
    // declaration, and both are built from it.
    CalendarHelper calendar{"Europe/Berlin"};
    CardLocale where{calendar, QLocale(QLocale::English, QLocale::UnitedStates)};
    Date now = *calendar.date(2026, 12, 15, 15, 30);

    // Qt needs a running QGuiApplication before text can be laid out and painted, so it is set up
    // ahead of each test body.
    void SetUp() override { testing::ensureGuiApplication(); }

    // The first seven days add up to 11,476 clicks and the last seven to 14,345. Many expected
    // strings follow from these figures, so changing one day also changes the total, the
    // percentage, the average and the golden images.
    StatsData sample() const {
        StatsData stats;
        const struct {
            const char* key;
            std::int64_t clicks;
        } days[] = {{"2026-12-02", 1600}, {"2026-12-03", 1700}, {"2026-12-04", 1650}, {"2026-12-05", 1500},
                    {"2026-12-06", 1526}, {"2026-12-07", 1800}, {"2026-12-08", 1700}, {"2026-12-09", 1200},
                    {"2026-12-10", 2150}, {"2026-12-11", 1875}, {"2026-12-12", 4000}, {"2026-12-13", 900},
                    {"2026-12-14", 2420}, {"2026-12-15", 1800}};
        for (const auto& d : days) stats.days[d.key].left = d.clicks;
        // App counts are a part of the day's clicks, not an addition to them. Over the week Figma
        // gets 2,600 + 1,400 + 1,210 = 5,210 and Firefox 1,500 + 800 = 2,300, which makes Figma
        // the top app although Firefox leads on two days.
        stats.days["2026-12-12"].apps = {{"com.figma.Desktop", 2600}};
        stats.days["2026-12-14"].apps = {{"com.figma.Desktop", 1400}};
        stats.days["2026-12-15"].apps = {{"com.figma.Desktop", 1210}};
        stats.days["2026-12-10"].apps = {{"org.mozilla.firefox", 1500}};
        stats.days["2026-12-09"].apps = {{"org.mozilla.firefox", 800}};
        stats.appNames = {{"com.figma.Desktop", "Figma"}, {"org.mozilla.firefox", "Firefox"}};
        return stats;
    }

    // The summary is made afresh on each call from the fixture's `now`, so the week shown ends on
    // 15 December whatever day the test runs.
    WeeklyCardView card(const StatsData& stats, WeeklyCardTheme theme = WeeklyCardTheme::cream, bool mark = true) const {
        return WeeklyCardView{WeeklySummary::make(stats, now, calendar), theme, mark};
    }
};

TEST_F(WeeklyCardTest, Texts) {
    // The change is 14,345 / 11,476 = 1.25, hence +25 %. The average is 14,345 / 7 = 2,049.3,
    // shown without its fraction. The streak counts 14 days because it runs on past the week
    // shown, through the whole sample.
    const WeeklyCardTexts full = card(sample()).texts(where);
    EXPECT_EQ(full.dateRange, QStringLiteral("Dec 9 \u2013 Dec 15"));
    EXPECT_EQ(full.number, QStringLiteral("14,345"));
    EXPECT_EQ(full.change, QStringLiteral("+25 % vs last week"));
    EXPECT_EQ(full.weekdays, QStringList({"W", "T", "F", "S", "S", "M", "T"}));
    EXPECT_EQ(full.stats, (std::array<CardStatText, 3>{{{"BUSIEST DAY", "Saturday", "4,000 clicks"},
                                                        {"TOP APP", "Figma", "5,210 clicks"},
                                                        {"STREAK", "14 days", "2,049 a day"}}}));

    // Without statistics the date range still comes from `now`, and numbers fall to 0. The change
    // line disappears instead of showing a percentage, as the week before has no clicks to divide
    // by.
    const WeeklyCardTexts empty = card(StatsData{}).texts(where);
    EXPECT_EQ(empty.dateRange, QStringLiteral("Dec 9 \u2013 Dec 15"));
    EXPECT_EQ(empty.number, QStringLiteral("0"));
    EXPECT_EQ(empty.change, std::nullopt);
    EXPECT_EQ(empty.stats, (std::array<CardStatText, 3>{{{"BUSIEST DAY", kDash, std::nullopt},
                                                         {"TOP APP", kDash, std::nullopt},
                                                         {"STREAK", "0 days", "0 a day"}}}));

    // Editing the summary after it was made gives a streak without any days. That checks the
    // singular "1 day" and, further down, that the date range and the weekday letters come out
    // empty when there is no first or last day to name.
    WeeklyCardView one = card(StatsData{});
    one.summary.streak = 1;
    one.summary.days.clear();
    const WeeklyCardTexts noDays = one.texts(where);
    EXPECT_EQ(noDays.stats[2].value, QStringLiteral("1 day"));

    // One click: singular in every detail line.
    StatsData single;
    single.days["2026-12-15"] = DayStats{1, 0, 0, 0, {{"org.mozilla.firefox", 1}}};
    single.appNames = {{"org.mozilla.firefox", "Firefox"}};
    // One click over seven days averages 0.14, which is shown as 0, while the streak already
    // counts today as one day.
    EXPECT_EQ(card(single).texts(where).stats,
              (std::array<CardStatText, 3>{{{"BUSIEST DAY", "Tuesday", "1 click"},
                                            {"TOP APP", "Firefox", "1 click"},
                                            {"STREAK", "1 day", "0 a day"}}}));
    EXPECT_EQ(noDays.dateRange, QString());
    EXPECT_TRUE(noDays.weekdays.isEmpty());

    // The locale is handed over with each call, so the same view can give texts in another
    // language: a point groups the thousands, the weekday is translated and the day comes before
    // the month.
    const CardLocale german{calendar, QLocale(QLocale::German, QLocale::Germany)};
    EXPECT_EQ(card(sample()).texts(german).number, QStringLiteral("14.345"));
    EXPECT_EQ(card(sample()).texts(german).stats[0].value, QStringLiteral("Samstag"));
    EXPECT_EQ(card(sample()).dateRange(german), QStringLiteral("9 Dez. \u2013 15 Dez."));
}

TEST_F(WeeklyCardTest, ThemesColourTheBackgroundAndPickOutOnlyTheBusiestBar) {
    const struct {
        WeeklyCardTheme theme;
        QColor background;
        QColor ink;
        QColor accent;
    } rows[] = {
        {WeeklyCardTheme::cream, {251, 247, 240}, {27, 26, 23}, {255, 90, 31}},
        {WeeklyCardTheme::midnight, {27, 26, 23}, {255, 255, 255}, {255, 90, 31}},
        {WeeklyCardTheme::cobalt, {47, 91, 255}, {255, 255, 255}, {255, 211, 77}},
        {WeeklyCardTheme::mint, {25, 195, 156}, {27, 26, 23}, {27, 26, 23}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(toRaw(row.theme));
        const WeeklyCardColors themeColors = weeklyCardColors(row.theme);
        EXPECT_EQ(themeColors.background, row.background);
        EXPECT_EQ(themeColors.ink, row.ink);
        EXPECT_EQ(themeColors.accent, row.accent);

        const WeeklyCardView view = card(sample(), row.theme);
        // Goes through PNG encoding and decoding instead of render(), so the size and colours
        // checked below are those of the exported bytes.
        const std::optional<QByteArray> png = view.pngData(where);
        ASSERT_TRUE(png);
        const QImage image = QImage::fromData(*png, "PNG");
        ASSERT_EQ(image.size(), QSize(1080, 1080));
        EXPECT_EQ(image.pixelColor(2, 2), row.background);
        EXPECT_EQ(image.pixelColor(1077, 1077), row.background);

        // An ordinary bar is 82 % background and 18 % ink. For cream the red channel is 251 * 0.82
        // + 27 * 0.18 = 210.7, a fraction that has to be rounded somewhere, so `near` allows a
        // difference of 2 per channel.
        const QColor quietBar = QColor::fromRgbF(row.background.redF() * 0.82f + row.ink.redF() * 0.18f,
                                                 row.background.greenF() * 0.82f + row.ink.greenF() * 0.18f,
                                                 row.background.blueF() * 0.82f + row.ink.blueF() * 0.18f);
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
        };
        // Above the weekday letters, through the middle of each day's column.
        for (int day = 0; day < 7; ++day) {
            bool accent = false;
            bool quiet = false;
            for (int y = 560; y < 750; ++y) {
                // Columns are 135 pixels apart and read 55 pixels in: x = 135 for day 0, 540 for
                // day 3 and 945 for day 6. The accent has to match exactly, the mixed colour only
                // nearly.
                const QColor pixel = image.pixelColor(80 + day * 135 + 55, y);
                accent = accent || pixel == row.accent;
                quiet = quiet || near(pixel, quietBar);
            }
            // The week starts on Wednesday the 9th, so index 3 is Saturday the 12th with its 4,000
            // clicks. The two checks together also fail when a column has no bar at all.
            EXPECT_EQ(accent, day == 3) << "day " << day;
            EXPECT_EQ(quiet, day != 3) << "day " << day;
        }
    }
}

// Without the mark its row, its 10-pixel top space and its 30-pixel gap are free: the header
// stays, the clicks line, the bars and the stats sit 90 pixels lower, and the number, which the
// mark's row had squeezed, takes the room it needs up to its full size.
TEST_F(WeeklyCardTest, WithoutTheMarkTheRowsBelowTheNumberSitNinetyPixelsLower) {
    const QImage withMark = testing::settled([&] { return card(sample()).render(where); });
    const QImage withoutMark = card(sample(), WeeklyCardTheme::cream, false).render(where);
    EXPECT_TRUE(withMark.copy(0, 0, 1080, 160) == withoutMark.copy(0, 0, 1080, 160));
    // Rows 370 to 929 with the mark have to equal rows 460 to 1019 without it, pixel for pixel.
    // The 90 pixels are the mark's row of 50 plus its space of 10 and gap of 30.
    EXPECT_TRUE(withMark.copy(0, 370, 1080, 560) == withoutMark.copy(0, 460, 1080, 560));
    EXPECT_FALSE(withMark.copy(0, 930, 1080, 80) == withoutMark.copy(0, 930, 1080, 80));
    // The number's ink: its height grows when the mark's room is free.
    const auto inkHeight = [](const QImage& image, QColor accent) {
        // The value -1 means no accent pixel found yet. The range stops at row 470, above the
        // bars, so the busiest bar's accent is not taken for the number.
        int top = -1, bottom = -1;
        for (int y = 160; y < 470; ++y)
            for (int x = 80; x < 1000; x += 2)
                if (image.pixelColor(x, y) == accent) {
                    if (top < 0) top = y;
                    bottom = y;
                    break;
                }
        return bottom - top;
    };
    const QColor accent = weeklyCardColors(WeeklyCardTheme::cream).accent;
    EXPECT_GT(inkHeight(withoutMark, accent), inkHeight(withMark, accent) * 1.3);
}

TEST_F(WeeklyCardTest, ALongTopAppNameStaysInItsThird) {
    StatsData stats = sample();
    stats.appNames["com.figma.Desktop"] = std::string(10000, 'W') + "\n<i>markup</i>";
    StatsData cut = stats;
    cut.appNames["com.figma.Desktop"] = std::string(300, 'W');
    const QImage image = testing::settled([&] { return card(stats).render(where); });
    // Both names are far too wide for the column, so they must be cut to the same picture; the
    // line break and the markup at the end of the longer one leave no trace.
    EXPECT_TRUE(image == card(cut).render(where));
    // Nothing of the name reaches into the streak's third of the row.
    StatsData none = sample();
    none.appNames["com.figma.Desktop"] = "";
    const QImage withoutName = testing::settled([&] { return card(none).render(where); });
    // The row is 920 wide with 100 taken by gaps, so two thirds of 820 come to 546 in whole
    // numbers, and the last column starts at 80 + 546 + 100 = 726. The two images differ in
    // nothing but the app's name, so a differing pixel from there on would be the name running
    // over.
    const int streakLeft = 80 + 2 * (920 - 100) / 3 + 100;
    EXPECT_TRUE(image.copy(streakLeft, 800, 1080 - streakLeft, 120) ==
                withoutName.copy(streakLeft, 800, 1080 - streakLeft, 120));
}

TEST_F(WeeklyCardTest, MatchesTheGoldenImages) {
    struct Case {
        const char* golden;
        StatsData stats;
        WeeklyCardTheme theme;
        bool mark;
    };
    const Case cases[] = {
        {"weekly_card_cream", sample(), WeeklyCardTheme::cream, true},
        {"weekly_card_midnight", sample(), WeeklyCardTheme::midnight, true},
        {"weekly_card_cobalt", sample(), WeeklyCardTheme::cobalt, true},
        {"weekly_card_mint", sample(), WeeklyCardTheme::mint, true},
        {"weekly_card_no_mark", sample(), WeeklyCardTheme::cream, false},
        {"weekly_card_empty_week", StatsData{}, WeeklyCardTheme::cream, true},
    };
    // The themes are covered with the mark shown; the card without the mark and the empty week are
    // covered in cream alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        EXPECT_TRUE(testing::matchesGolden(card(c.stats, c.theme, c.mark).render(where), c.golden));
    }
}

} // namespace
} // namespace tocka
