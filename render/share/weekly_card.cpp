/*
 * Draws a finished weekly summary as a square card and can hand it out as an image or as PNG
 * bytes. texts turns the summary into localised words, with dateRange supplying the header's
 * dates, and weeklyCardColors maps the theme to its colours. paint first measures the items, then
 * sizes the large number to the height left over, and last draws downwards with a running y. That
 * y must take the same steps as the height sum made before it, or items overlap or leave the card.
 */
#include "render/share/weekly_card.h"

#include <algorithm>
#include <vector>

#include <QDate>
#include <QPainter>
#include <QPainterPath>

#include "core/click/ripple_look.h"
#include "render/icons/app_icon.h"
#include "render/share/card_text.h"
#include "render/share/png_bytes.h"
#include "core/foundation/plural.h"

namespace tocka {
namespace {

// Every size is a multiple of the 100-pixel layout unit.
constexpr qreal kUnit = 100;
constexpr qreal kSide = kWeeklyCardSide;
constexpr qreal kPadding = 0.8 * kUnit;
// 1080 - 160 = 920 pixels, used both as the column's width and as its height.
constexpr qreal kContent = kSide - 2 * kPadding;
constexpr qreal kGap = 0.3 * kUnit; // between the column's items, the flexible space included
constexpr qreal kHeaderSpacing = 8; // least room between the title and the date range
constexpr int kTitleSize = 55;
constexpr int kDateRangeSize = 34;
constexpr int kNumberSize = 200;
// The number may go from 200 down to 80 pixels before it is cut.
constexpr double kNumberLeastScale = 0.4;
constexpr int kClicksWordSize = 70;
constexpr int kChangeSize = 32;
constexpr qreal kClicksLineGap = 0.3 * kUnit;
constexpr qreal kBarsHeight = 2.4 * kUnit;
constexpr qreal kBarGap = 0.25 * kUnit;
constexpr qreal kBarLabelGap = 0.1 * kUnit;
constexpr qreal kBarRadius = 0.1 * kUnit;
constexpr qreal kBarStub = 0.08 * kUnit;   // a day without clicks still shows a stub
// The bars' row of 240 has to hold the tallest bar, the label gap and the weekday: 180 + 10 +
// about 33 = 223 pixels. Raising one of them by more than the 17 left over pushes the peak bar out
// of its row.
constexpr qreal kBarPeak = 1.8 * kUnit;    // the busiest day's bar
constexpr int kWeekdaySize = 26;
constexpr qreal kStatGap = 0.5 * kUnit;
constexpr qreal kStatLineGap = 0.04 * kUnit;
constexpr int kStatTitleSize = 22;
constexpr int kStatValueSize = 42;
constexpr double kStatValueLeastScale = 0.5;
constexpr int kStatDetailSize = 24;
constexpr qreal kMarkTopSpace = 0.1 * kUnit;
constexpr qreal kMarkIconSize = 0.5 * kUnit;
constexpr qreal kMarkGap = 0.15 * kUnit;
constexpr int kMarkTextSize = 30;
constexpr double kQuietOpacity = 0.55;
constexpr double kOrdinaryBarOpacity = 0.18;

const QString kEnDash = QStringLiteral("\u2013");

// Qt numbers weekdays from Monday (1) to Sunday (7); the calendar from Sunday (1) to Saturday (7).
std::optional<int> qtWeekday(const CalendarHelper& calendar, Date date) {
    const std::optional<int> weekday = calendar.weekday(date);
    if (!weekday) return std::nullopt;
    // Sunday: (1 + 5) % 7 + 1 = 7. Monday: (2 + 5) % 7 + 1 = 1. Saturday: (7 + 5) % 7 + 1 = 6.
    return (*weekday + 5) % 7 + 1;
}

// A weekday the calendar cannot tell gives an empty name, so a list of names stays in step with
// its days.
QString weekdayName(const CardLocale& where, Date date, QLocale::FormatType format) {
    const std::optional<int> day = qtWeekday(where.calendar, date);
    return day ? where.locale.standaloneDayName(*day, format) : QString();
}

QString grouped(const QLocale& locale, std::int64_t n) { return locale.toString(qlonglong(n)); }

struct StatLines {
    CardTextLine title;
    CardTextLine value;
    std::optional<CardTextLine> detail;

    // The gap before the detail counts only when there is a detail. A shrunken value makes its
    // block lower than the others, so paint takes the tallest block as the row's height.
    qreal height() const {
        return title.height + kStatLineGap + value.height + (detail ? kStatLineGap + detail->height : 0);
    }
};

} // namespace

WeeklyCardColors weeklyCardColors(WeeklyCardTheme theme) {
    const QColor white(255, 255, 255);
    switch (theme) {
    case WeeklyCardTheme::cream: return {cardColor(Brand::cream), cardColor(Brand::midnight), cardColor(Brand::orange)};
    case WeeklyCardTheme::midnight: return {cardColor(Brand::midnight), white, cardColor(Brand::orange)};
    case WeeklyCardTheme::cobalt: return {cardColor(Brand::cobalt), white, cardColor("#FFD34D")};
    // Ink and accent are the same here, so the busiest bar stands out by its full opacity against
    // 0.18 for the others.
    case WeeklyCardTheme::mint: return {cardColor(Brand::mint), cardColor(Brand::midnight), cardColor(Brand::midnight)};
    }
    // Reached only by a value outside the four themes, since each case returns. Leaving out a
    // default case lets compilers warn when a new theme has no colours.
    return weeklyCardColors(WeeklyCardTheme::cream);
}

QString WeeklyCardView::dateRange(const CardLocale& where) const {
    if (summary.days.empty()) return {};
    // The locale's short date tells whether the day or the month comes first.
    const QString shortFormat = where.locale.dateFormat(QLocale::ShortFormat);
    const qsizetype dayAt = shortFormat.indexOf(QLatin1Char('d'));
    const qsizetype monthAt = shortFormat.indexOf(QLatin1Char('M'));
    // "dd/MM/yyyy" has d at 0 and M at 3 and gives "d MMM"; "M/d/yy" gives "MMM d". Month first is
    // also used when either letter is absent.
    const QString format = dayAt >= 0 && monthAt >= 0 && dayAt < monthAt ? QStringLiteral("d MMM") : QStringLiteral("MMM d");
    auto text = [&](Date date) {
        // A date the calendar cannot resolve leaves its side of the dash empty.
        const std::optional<CalendarHelper::YearMonthDay> day = where.calendar.dayOf(date);
        return day ? where.locale.toString(QDate(day->year, day->month, day->day), format) : QString();
    };
    // Relies on the days being stored oldest first; a summary of one day shows the same date
    // twice.
    return text(summary.days.front().date) + QStringLiteral(" \u2013 ") + text(summary.days.back().date);
}

WeeklyCardTexts WeeklyCardView::texts(const CardLocale& where) const {
    const QLocale& locale = where.locale;
    const std::optional<WeeklySummary::Day>& busiest = summary.busiestDay;
    const std::optional<WeeklySummary::TopApp>& topApp = summary.topApp;
    // Returns an optional so that it can stand opposite std::nullopt in the conditionals below.
    // With comma grouping, 1 gives "1 click" and 1234 gives "1,234 clicks".
    const auto clicks = [&](std::int64_t n) {
        return std::optional(grouped(locale, n) + QLatin1Char(' ') + QLatin1String(pluralNoun(n, "click", "clicks")));
    };

    WeeklyCardTexts texts;
    texts.dateRange = dateRange(where);
    texts.number = grouped(locale, summary.totalClicks);
    if (const std::optional<std::string> change = summary.changeText()) texts.change = QString::fromStdString(*change);
    // Adds an entry for every day, even an empty one, because paint looks names up by the day's
    // index.
    for (const WeeklySummary::Day& day : summary.days) texts.weekdays << weekdayName(where, day.date, QLocale::NarrowFormat);
    // Without a busiest day or a top app the value is a dash and the detail is absent; the streak
    // has its detail, the daily average, in either case.
    texts.stats = {{
        {QStringLiteral("Busiest day").toUpper(),
         busiest ? weekdayName(where, busiest->date, QLocale::LongFormat) : kEnDash,
         busiest ? clicks(busiest->clicks) : std::nullopt},
        {QStringLiteral("Top app").toUpper(), topApp ? oneLinePlainText(QString::fromStdString(topApp->name)) : kEnDash,
         topApp ? clicks(topApp->clicks) : std::nullopt},
        {QStringLiteral("Streak").toUpper(),
         QString::fromStdString(countText(summary.streak, "day", "days")),
         grouped(locale, summary.averagePerDay()) + QStringLiteral(" a day")},
    }};
    return texts;
}

void WeeklyCardView::paint(QPainter& painter, const CardLocale& where) const {
    const WeeklyCardColors palette = weeklyCardColors(theme);
    const QColor quiet = withOpacity(palette.ink, kQuietOpacity);
    const WeeklyCardTexts words = texts(where);

    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // The rectangle is in the painter's own coordinates, so it shrinks with a scaled preview, and
    // a clip set by the caller still applies.
    painter.setClipRect(QRectF(0, 0, kSide, kSide), Qt::IntersectClip);
    painter.fillRect(QRectF(0, 0, kSide, kSide), palette.background);

    // Header.
    const CardTextLine title = CardTextLine::fit(QStringLiteral("Your week"), kTitleSize, CardWeight::heavy, kContent);
    // The title is laid out first and the date range gets what it leaves, less 8 pixels, so a long
    // range is cut before it touches the title.
    const CardTextLine range = CardTextLine::fit(words.dateRange, kDateRangeSize, CardWeight::semibold,
                                                 std::max<qreal>(0, kContent - title.width - kHeaderSpacing));
    const qreal headerHeight = std::max(title.height, range.height);

    // Clicks line: "clicks" and the change, on one baseline.
    const CardTextLine clicksWord = CardTextLine::fit(QStringLiteral("clicks"), kClicksWordSize, CardWeight::bold, kContent);
    std::optional<CardTextLine> change;
    if (words.change)
        change = CardTextLine::fit(*words.change, kChangeSize, CardWeight::semibold,
                                   std::max<qreal>(0, kContent - clicksWord.width - kClicksLineGap));
    // The parts above and below the shared baseline are maximised separately, since the box that
    // rises highest need not be the one that reaches lowest. Their sum is the line's height.
    const qreal aboveBaseline = std::max(clicksWord.baseline, change ? change->baseline : 0);
    const qreal belowBaseline =
        std::max(clicksWord.height - clicksWord.baseline, change ? change->height - change->baseline : 0);
    const qreal clicksLineHeight = aboveBaseline + belowBaseline;

    // Stats: three equal shares of the row.
    const qreal statWidth = (kContent - 2 * kStatGap) / 3;
    std::vector<StatLines> stats;
    qreal statsHeight = 0;
    for (const CardStatText& stat : words.stats) {
        // Only the value may shrink, from 42 down to 21 pixels, so a long app name stays readable
        // for longer; title and detail are cut at full size.
        StatLines lines{CardTextLine::fit(stat.title, kStatTitleSize, CardWeight::bold, statWidth),
                        CardTextLine::fit(stat.value, kStatValueSize, CardWeight::bold, statWidth, kStatValueLeastScale),
                        std::nullopt};
        if (stat.detail) lines.detail = CardTextLine::fit(*stat.detail, kStatDetailSize, CardWeight::medium, statWidth);
        statsHeight = std::max(statsHeight, lines.height());
        stats.push_back(std::move(lines));
    }

    // 10 pixels of space plus the taller of icon (50) and text (about 38), so 60 with the mark and
    // 0 without it.
    const qreal markHeight =
        showMark ? kMarkTopSpace + std::max<qreal>(kMarkIconSize, cardLineHeight(kMarkTextSize, CardWeight::semibold)) : 0;

    // The column: header, flexible space, number, clicks line, bars, stats, mark. The number
    // shrinks (not below 0.4) to fit the width and the height the others leave; the flexible
    // space takes what is left over, so the header sits at the top and the rest at the bottom.
    const int items = showMark ? 7 : 6;
    // With the mark, full-size stat values and details, this is about 69 + 88 + 240 + 119 + 60 +
    // 180 of gaps = 756 pixels. That leaves about 164 for the number, whose full-size box needs
    // 252, so even a short number shrinks. Hiding the mark frees 90 more: its 60 and one gap.
    const qreal fixedHeight = headerHeight + clicksLineHeight + kBarsHeight + statsHeight + markHeight + (items - 1) * kGap;
    const CardTextLine number = CardTextLine::fit(words.number, kNumberSize, CardWeight::heavy,
                                                  kContent, kNumberLeastScale, kContent - fixedHeight);
    const qreal flexible = std::max<qreal>(0, kContent - fixedHeight - number.height);
    // Should the column be taller than the content box even with the number at its least size,
    // it stays centred on the card, reaching into the padding at both ends.
    const qreal overflow = std::max<qreal>(0, fixedHeight + number.height - kContent);

    const qreal x = kPadding;
    // An overflow of 20, for example, starts the column at 70 instead of 80 and ends it 10 below
    // the content box.
    qreal y = kPadding - overflow / 2;
    title.draw(painter, {x, y + (headerHeight - title.height) / 2}, palette.ink);
    range.draw(painter, {x + kContent - range.width, y + (headerHeight - range.height) / 2}, quiet);
    // The flexible space is an item of its own, with a gap on both sides even when it is 0 high.
    y += headerHeight + kGap + flexible + kGap;

    number.draw(painter, {x, y}, palette.accent);
    y += number.height + kGap;

    // Each box is lowered by the difference between the common baseline and its own, which puts
    // both texts on one line despite their sizes.
    clicksWord.draw(painter, {x, y + aboveBaseline - clicksWord.baseline}, palette.ink);
    if (change) change->draw(painter, {x + clicksWord.width + kClicksLineGap, y + aboveBaseline - change->baseline}, quiet);
    y += clicksLineHeight + kGap;

    // Bars: one column per day, oldest at the left, resting on the bottom of their row.
    std::int64_t peak = 1;
    // peak starts at 1, so a week without clicks divides by 1 and not by 0 when the bars are
    // scaled.
    for (const WeeklySummary::Day& day : summary.days) peak = std::max(peak, day.clicks);
    const qsizetype dayCount = qsizetype(summary.days.size());
    if (dayCount > 0) {
        // For seven days: (920 - 6 × 25) / 7 = 110 pixels. The check above keeps an empty summary
        // from dividing by 0.
        const qreal columnWidth = (kContent - (dayCount - 1) * kBarGap) / dayCount;
        const qreal barsBottom = y + kBarsHeight;
        painter.setPen(Qt::NoPen);
        for (qsizetype i = 0; i < dayCount; ++i) {
            const WeeklySummary::Day& day = summary.days[std::size_t(i)];
            const qreal left = x + i * (columnWidth + kBarGap);
            const CardTextLine weekday = CardTextLine::fit(words.weekdays.value(i), kWeekdaySize, CardWeight::bold, columnWidth);
            const qreal labelTop = barsBottom - weekday.height;
            weekday.draw(painter, {left + (columnWidth - weekday.width) / 2, labelTop}, quiet);

            // With a peak of 200, 50 clicks give 50 × 180 / 200 = 45 pixels, while 5 clicks give
            // 4.5 and are raised to the stub of 8. Negative counts are treated as 0, and the
            // product is formed in floating point, so large counts do not overflow.
            const qreal height = std::max(kBarStub, double(std::max<std::int64_t>(day.clicks, 0)) * kBarPeak / double(peak));
            const QRectF bar(left, labelTop - kBarLabelGap - height, columnWidth, height);
            // Half the bar's size limits the corners: a stub 8 high gets a radius of 4 instead of
            // 10.
            const qreal radius = std::min({kBarRadius, bar.width() / 2, bar.height() / 2});
            QPainterPath path;
            path.addRoundedRect(bar, radius, radius);
            // Matched by date, so without a busiest day no bar takes the accent.
            const bool isBusiest = summary.busiestDay && day.date == summary.busiestDay->date;
            painter.fillPath(path, isBusiest ? palette.accent : withOpacity(palette.ink, kOrdinaryBarOpacity));
        }
    }
    // Advances even when no bars were drawn, because fixedHeight has reserved the row.
    y += kBarsHeight + kGap;

    for (std::size_t i = 0; i < stats.size(); ++i) {
        const StatLines& stat = stats[i];
        const qreal left = x + qreal(i) * (statWidth + kStatGap);
        qreal top = y;
        stat.title.draw(painter, {left, top}, quiet);
        top += stat.title.height + kStatLineGap;
        stat.value.draw(painter, {left, top}, palette.ink);
        // Uses this value's own height, so the detail follows directly below a shrunken value.
        top += stat.value.height + kStatLineGap;
        if (stat.detail) stat.detail->draw(painter, {left, top}, quiet);
    }
    y += statsHeight + kGap;

    if (showMark) {
        const qreal top = y + kMarkTopSpace;
        // The top space is taken off again, so icon and text are centred on the same 50-pixel row.
        const qreal rowHeight = markHeight - kMarkTopSpace;
        paintAppIcon(painter, QRectF(x, top + (rowHeight - kMarkIconSize) / 2, kMarkIconSize, kMarkIconSize));
        const CardTextLine mark = CardTextLine::fit(QStringLiteral("Made with tocka"), kMarkTextSize, CardWeight::semibold,
                                                    kContent - kMarkIconSize - kMarkGap);
        mark.draw(painter, {x + kMarkIconSize + kMarkGap, top + (rowHeight - mark.height) / 2}, quiet);
    }
    painter.restore();
}

QImage WeeklyCardView::render(const CardLocale& where) const {
    QImage image(kWeeklyCardSide, kWeeklyCardSide, QImage::Format_RGB32);
    // A null image goes back undrawn, and pngData then yields none.
    if (image.isNull()) return image;
    QPainter painter(&image);
    paint(painter, where);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

std::optional<QByteArray> WeeklyCardView::pngData(const CardLocale& where) const { return pngBytes(render(where)); }

} // namespace tocka
