#pragma once
// The stats share card: the click count of a range (the last 7 days or all time) in large type,
// the streak, the best day, the scroll ticks, the most-clicked apps and the app's mark, on cream
// with two thin cobalt rings through the top-right corner. Portrait 1080 × 1350 or landscape
// 1600 × 900 pixels, drawn at scale 1; the pane's preview is the same drawing scaled down.
//
// The card reads only the copy of the statistics it is given.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "core/foundation/clock.h"
#include "core/foundation/enum_strings.h"
#include "core/stats/click_stats.h"
#include "render/share/card_style.h"
#include "render/share/card_text.h"

class QPainter;

namespace tocka {

// Which days the large number and the app line cover. Raw texts are the picker's texts.
enum class StatsCardRange { week, allTime };

template <>
inline constexpr EnumStrings<StatsCardRange, 2> kEnumStrings<StatsCardRange>{{{
    {StatsCardRange::week, "This week"},
    {StatsCardRange::allTime, "All time"},
}}};
inline constexpr std::array<StatsCardRange, 2> kStatsCardRangeAllCases{StatsCardRange::week, StatsCardRange::allTime};

enum class StatsCardShape { portrait, landscape };

template <>
inline constexpr EnumStrings<StatsCardShape, 2> kEnumStrings<StatsCardShape>{{{
    {StatsCardShape::portrait, "Portrait"},
    {StatsCardShape::landscape, "Landscape"},
}}};
inline constexpr std::array<StatsCardShape, 2> kStatsCardShapeAllCases{StatsCardShape::portrait,
                                                                        StatsCardShape::landscape};

// 1080 × 1350 or 1600 × 900.
QSize canvasSize(StatsCardShape shape);
// The scale of the pane's preview: 0.2 portrait, 0.3 landscape.
double previewScale(StatsCardShape shape);

// Every text the card shows, as drawn (before shortening to fit).
struct StatsCardTexts {
    QString rangeLabel;               // "Last 7 days" or "All time"
    QString number;                   // the total, grouped in the locale ("12,345")
    std::array<CardStatText, 3> stats; // STREAK, BEST DAY, SCROLL TICKS
    std::optional<QString> appLine;   // "Most clicked: A, B, C"; none without apps
    std::optional<QString> footer;    // the site's host; none without one
    bool operator==(const StatsCardTexts&) const = default;
};

struct StatsCardView {
    StatsData stats;
    StatsCardRange range = StatsCardRange::week;
    StatsCardShape shape = StatsCardShape::portrait;
    Date now = 0; // the moment the card is drawn for
    // The product site's bare host name ("tocka.app") for the footer; empty: no footer line.
    QString footerHost;

    // All time: every stored click; week: the clicks of the 7 calendar days ending with today.
    std::int64_t total(const CalendarHelper& calendar) const;
    // At most three apps, most clicked first; for the week only days from 6 days back on.
    std::vector<StatsData::TopApp> topApps(const CalendarHelper& calendar) const;

    StatsCardTexts texts(const CardLocale& where) const;

    // Draws the whole card into the rectangle (0, 0, canvas size) of the painter's coordinates,
    // clipped to it. A preview scales the painter first.
    void paint(QPainter& painter, const CardLocale& where) const;
    // The card as an image of exactly the canvas size.
    QImage render(const CardLocale& where) const;
    // The rendered card as PNG bytes; none when encoding fails.
    std::optional<QByteArray> pngData(const CardLocale& where) const;
};

} // namespace tocka
