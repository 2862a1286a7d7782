/*
 * Turns one copy of the click statistics into a picture, in one pass from data to pixels. texts
 * picks the figures for the chosen range and words them for the locale; paint measures these
 * words, gives the large number the height the other items leave and draws the column from top to
 * bottom. render runs paint on a fresh image, and pngData encodes that image. Nothing but a set of
 * colours is kept between calls.
 */
#include "render/share/stats_card.h"

#include <algorithm>

#include <QPainter>

#include "core/click/ripple_look.h"
#include "render/icons/app_icon.h"
#include "render/share/card_text.h"
#include "render/share/png_bytes.h"
#include "core/foundation/plural.h"

namespace tocka {
namespace {

// Every size is a multiple of the layout unit: the canvas width / 10.8 in portrait and / 16 in
// landscape, 100 pixels in both.
constexpr qreal kUnit = 100;
constexpr qreal kPadding = 0.8 * kUnit;
constexpr qreal kGap = 0.3 * kUnit; // between the column's items, flexible spaces included
constexpr qreal kIconSize = 1.4 * kUnit;
constexpr qreal kHeaderGap = 0.25 * kUnit;
constexpr int kWordmarkSize = 70;
constexpr int kRangeLabelSize = 40;
constexpr int kNumberSizePortrait = 220;
constexpr int kNumberSizeLandscape = 260;
// The number goes down to 110 pixels in portrait and 130 in landscape before it is cut instead.
constexpr double kNumberLeastScale = 0.5;
constexpr int kClicksWordSize = 80;
constexpr qreal kStatGap = 0.6 * kUnit;
constexpr qreal kStatLineGap = 0.05 * kUnit;
constexpr int kStatTitleSize = 26;
constexpr int kStatValueSize = 56;
constexpr int kAppLineSize = 36;
constexpr int kFooterSize = 34;
constexpr qreal kCardRingWidth = 0.12 * kUnit;
constexpr qreal kInnerRingFrame = 9 * kUnit;
constexpr qreal kOuterRingFrame = 13 * kUnit;
constexpr std::int64_t kTopAppsShown = 3;

const QString kEnDash = QStringLiteral("\u2013");

struct Palette {
    QColor orange = cardColor(Brand::orange);
    QColor cobalt = cardColor(Brand::cobalt);
    QColor midnight = cardColor(Brand::midnight);
    QColor cream = cardColor(Brand::cream);
};

// Built on the first call and then shared, so no colour is looked up during static initialisation.
const Palette& palette() {
    static const Palette colors;
    return colors;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

struct StatLines {
    CardTextLine title;
    CardTextLine value;
    // The wider line decides where the next stat starts, so neither title nor value runs into the
    // neighbour.
    qreal width() const { return std::max(title.width, value.width); }
};

// The circles share a centre right of and above the middle, in portrait about (886, 270), with
// radii 450 and 650. They reach past the canvas edges, so the caller has to set the clip first.
void paintRings(QPainter& painter, QSizeF canvas) {
    const QPointF centre(canvas.width() / 2 + 0.32 * canvas.width(), canvas.height() / 2 - 0.3 * canvas.height());
    const struct {
        qreal frameWidth;
        double opacity;
    } rings[] = {{kInnerRingFrame, 0.18}, {kOuterRingFrame, 0.12}};
    painter.setBrush(Qt::NoBrush);
    for (const auto& ring : rings) {
        const qreal radius = std::min(ring.frameWidth, canvas.height()) / 2;
        QPen pen(withOpacity(palette().cobalt, ring.opacity), kCardRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawEllipse(centre, radius, radius);
    }
}

} // namespace

QSize canvasSize(StatsCardShape shape) {
    return shape == StatsCardShape::portrait ? QSize(1080, 1350) : QSize(1600, 900);
}

// Both previews come out 270 pixels high: 1350 × 0.2 and 900 × 0.3.
double previewScale(StatsCardShape shape) { return shape == StatsCardShape::portrait ? 0.2 : 0.3; }

std::int64_t StatsCardView::total(const CalendarHelper& calendar) const {
    return range == StatsCardRange::allTime ? stats.totalClicks() : stats.clicksInLastDays(7, now, calendar);
}

std::vector<StatsData::TopApp> StatsCardView::topApps(const CalendarHelper& calendar) const {
    if (range == StatsCardRange::allTime) return stats.topApps(kTopAppsShown);
    // Today is one of the seven days, so the first lies 6 days back: on the 15th the window starts
    // on the 9th.
    const std::optional<Date> firstDay = calendar.addingDays(-6, now);
    // Without a first day there is no key to filter by, and the apps of all time are listed.
    if (!firstDay) return stats.topApps(kTopAppsShown);
    return stats.topApps(kTopAppsShown, StatsData::dayKey(*firstDay, calendar));
}

StatsCardTexts StatsCardView::texts(const CardLocale& where) const {
    const QLocale& locale = where.locale;
    const std::optional<StatsData::BestDay> best = stats.bestDay();
    // Filled by position, so the values must keep the field order of StatsCardTexts. The range
    // affects the label, the number and the app line; the three stats are the same for either
    // range.
    StatsCardTexts texts{
        range == StatsCardRange::week ? QStringLiteral("Last 7 days") : QStringLiteral("All time"),
        locale.toString(qlonglong(total(where.calendar))),
        {{
            {QStringLiteral("Streak").toUpper(),
             qs(countText(stats.streak(now, where.calendar), "day", "days")), std::nullopt},
            {QStringLiteral("Best day").toUpper(), best ? locale.toString(qlonglong(best->clicks)) : kEnDash,
             std::nullopt},
            {QStringLiteral("Scroll ticks").toUpper(), qs(StatsFormat::compact(stats.totalScrollTicks())),
             std::nullopt},
        }},
        std::nullopt,
        std::nullopt,
    };
    if (const std::vector<StatsData::TopApp> apps = topApps(where.calendar); !apps.empty()) {
        QStringList names;
        // Each name is cleaned and cut before joining, so one overlong name adds at most 256
        // units.
        for (const StatsData::TopApp& app : apps) names << oneLinePlainText(qs(app.displayName));
        texts.appLine = QStringLiteral("Most clicked: ") + names.join(QStringLiteral(", "));
    }
    if (!footerHost.isEmpty()) texts.footer = footerHost;
    return texts;
}

void StatsCardView::paint(QPainter& painter, const CardLocale& where) const {
    const QSizeF canvas = canvasSize(shape);
    const qreal contentWidth = canvas.width() - 2 * kPadding;
    const qreal contentHeight = canvas.height() - 2 * kPadding;
    const Palette& colors = palette();
    const StatsCardTexts words = texts(where);

    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Intersecting keeps a clip the caller has set, and the rectangle follows the painter's scale.
    // save and restore confine clip and hints to this call.
    painter.setClipRect(QRectF(QPointF(0, 0), canvas), Qt::IntersectClip);
    painter.fillRect(QRectF(QPointF(0, 0), canvas), colors.cream);
    paintRings(painter, canvas);

    const CardTextLine wordmark = CardTextLine::fit(QStringLiteral("tocka"), kWordmarkSize, CardWeight::heavy, contentWidth);
    const CardTextLine rangeLabel = CardTextLine::fit(
        words.rangeLabel, kRangeLabelSize, CardWeight::semibold,
        std::max<qreal>(0, contentWidth - kIconSize - 2 * kHeaderGap - wordmark.width));
    const CardTextLine clicksWord = CardTextLine::fit(QStringLiteral("clicks"), kClicksWordSize, CardWeight::bold, contentWidth);
    const qreal statTitleHeight = cardLineHeight(kStatTitleSize, CardWeight::bold);
    // Taken from the font sizes alone, because the height is needed here while the stat texts are
    // fitted only as they are drawn. This holds as long as those texts are cut and not shrunk.
    const qreal statRowHeight = statTitleHeight + kStatLineGap + cardLineHeight(kStatValueSize, CardWeight::bold);
    std::optional<CardTextLine> appLine;
    if (words.appLine) appLine = CardTextLine::fit(*words.appLine, kAppLineSize, CardWeight::medium, contentWidth);
    std::optional<CardTextLine> footer;
    if (words.footer) footer = CardTextLine::fit(*words.footer, kFooterSize, CardWeight::semibold, contentWidth);

    // The column: header, space, number, "clicks", space, stats, app line, footer. The number
    // shrinks (not below half) to fit the width and the height the other items leave; the two
    // flexible spaces share what is left over.
    const int items = 6 + (appLine ? 1 : 0) + (footer ? 1 : 0);
    // Each flexible space counts as an item with a gap on both sides. With app line and footer the
    // sum is about 647 pixels, 210 of them gaps, which leaves the number about 93 of 740 in
    // landscape and 543 of 1190 in portrait.
    const qreal fixedHeight = kIconSize + clicksWord.height + statRowHeight + (appLine ? appLine->height : 0) +
                              (footer ? footer->height : 0) + (items - 1) * kGap;
    const int numberSize = shape == StatsCardShape::portrait ? kNumberSizePortrait : kNumberSizeLandscape;
    const CardTextLine number = CardTextLine::fit(words.number, numberSize, CardWeight::heavy, contentWidth,
                                                  kNumberLeastScale, contentHeight - fixedHeight);
    const qreal flexible = std::max<qreal>(0, (contentHeight - fixedHeight - number.height) / 2);
    // A column taller than the content box even with the number at its least size (a landscape
    // card with an app line) stays centred on the canvas, reaching into the padding at both ends.
    const qreal overflow = std::max<qreal>(0, fixedHeight + number.height - contentHeight);

    // In landscape with both lines, the number at 130 pixels needs a box of about 164 where 93 are
    // free. The column is then 71 too tall and starts near 44 instead of 80.
    qreal y = kPadding - overflow / 2;
    const qreal x = kPadding;
    paintAppIcon(painter, QRectF(x, y, kIconSize, kIconSize));
    wordmark.draw(painter, {x + kIconSize + kHeaderGap, y + (kIconSize - wordmark.height) / 2}, colors.midnight);
    rangeLabel.draw(painter, {x + contentWidth - rangeLabel.width, y + (kIconSize - rangeLabel.height) / 2},
                    withOpacity(colors.midnight, 0.6));
    // The steps from here on must add up to the heights and gaps in fixedHeight; a new item has to
    // be entered in both places.
    y += kIconSize + kGap + flexible + kGap;

    number.draw(painter, {x, y}, colors.orange);
    y += number.height + kGap;
    clicksWord.draw(painter, {x, y}, colors.midnight);
    y += clicksWord.height + kGap + flexible + kGap;

    // Stats side by side at their natural widths; only absurd counts reach the right edge, where
    // they are cut.
    qreal statX = x;
    for (const CardStatText& stat : words.stats) {
        const qreal room = std::max<qreal>(0, x + contentWidth - statX);
        const StatLines lines{CardTextLine::fit(stat.title, kStatTitleSize, CardWeight::bold, room),
                              CardTextLine::fit(stat.value, kStatValueSize, CardWeight::bold, room)};
        lines.title.draw(painter, {statX, y}, withOpacity(colors.midnight, 0.55));
        lines.value.draw(painter, {statX, y + statTitleHeight + kStatLineGap}, colors.midnight);
        statX += lines.width() + kStatGap;
    }
    y += statRowHeight + kGap;

    if (appLine) {
        appLine->draw(painter, {x, y}, withOpacity(colors.midnight, 0.7));
        y += appLine->height + kGap;
    }
    if (footer) footer->draw(painter, {x, y}, colors.cobalt);
    painter.restore();
}

QImage StatsCardView::render(const CardLocale& where) const {
    // The pixels start uninitialised; paint covers the whole canvas with cream, so no fill is
    // needed first.
    QImage image(canvasSize(shape), QImage::Format_RGB32);
    // A failed allocation is passed on as a null image, which pngBytes turns into none.
    if (image.isNull()) return image;
    QPainter painter(&image);
    paint(painter, where);
    // Ends drawing while the image is still local, so no painter is active on it when the caller
    // gets it.
    painter.end();
    return image;
}

std::optional<QByteArray> StatsCardView::pngData(const CardLocale& where) const { return pngBytes(render(where)); }

} // namespace tocka
