#pragma once
// The weekly card: a square 1080 × 1080 picture of the last seven days: "Your week" with the
// date range, the week's clicks in large type with the change against the week before, a bar
// per day with the busiest day picked out, three stats (busiest day, top app, streak) and, when
// wanted, the "Made with tocka" mark. Four colour themes. Drawn at scale 1 from a summary made
// for the moment of drawing; the pane's preview is the same drawing scaled down.

#include <array>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QStringList>

#include "core/stats/weekly_summary.h"
#include "core/weekly_card/weekly_card_settings.h"
#include "render/share/card_style.h"
#include "render/share/card_text.h"

class QPainter;

namespace tocka {

inline constexpr int kWeeklyCardSide = 1080;

// The three colour roles of a theme: the background; the texts (full or 0.55 opacity) and the
// ordinary days' bars (0.18 opacity); the large number and the busiest day's bar.
struct WeeklyCardColors {
    QColor background;
    QColor ink;
    QColor accent;
};
WeeklyCardColors weeklyCardColors(WeeklyCardTheme theme);

// Every text the card shows, as drawn (before shortening to fit).
struct WeeklyCardTexts {
    QString dateRange;                 // "Dec 9 – Dec 15"; empty without days
    QString number;                    // the week's clicks, grouped in the locale
    std::optional<QString> change;     // "+25 % vs last week"; none without a change
    QStringList weekdays;              // one narrow name per day, oldest first ("W")
    std::array<CardStatText, 3> stats; // BUSIEST DAY, TOP APP, STREAK
    bool operator==(const WeeklyCardTexts&) const = default;
};

struct WeeklyCardView {
    WeeklySummary summary;
    WeeklyCardTheme theme = WeeklyCardTheme::cream;
    bool showMark = true;

    // "Dec 9 – Dec 15": the first and the last day of the summary as the day of the month and
    // the abbreviated month name in the locale's order; empty without days.
    QString dateRange(const CardLocale& where) const;
    WeeklyCardTexts texts(const CardLocale& where) const;

    // Draws the card into the rectangle (0, 0, 1080, 1080) of the painter's coordinates, clipped
    // to it. A preview scales the painter first.
    void paint(QPainter& painter, const CardLocale& where) const;
    // The card as a 1080 × 1080 image.
    QImage render(const CardLocale& where) const;
    // The rendered card as PNG bytes; none when encoding fails.
    std::optional<QByteArray> pngData(const CardLocale& where) const;
};

} // namespace tocka
