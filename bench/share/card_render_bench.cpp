// The share cards drawn at full size and encoded as PNG, as a copy or a save does it:
// - BM_StatsCardDraw / BM_WeeklyCardDraw: drawing only (budget 20 ms);
// - BM_StatsCardPng / BM_WeeklyCardPng: drawing and PNG encoding (budget 100 ms).
// Stats cards take the shape as argument (0 portrait, 1 landscape). A fortnight of made-up
// statistics with a few apps; en_US, Berlin. Times are wall clock.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QLocale>

#include "render/share/stats_card.h"
#include "render/share/weekly_card.h"

#include "bench/offscreen_main.h"

namespace tocka {
namespace {

struct Fixture {
    CalendarHelper calendar{"Europe/Berlin"};
    CardLocale where{calendar, QLocale(QLocale::English, QLocale::UnitedStates)};
    Date now = *calendar.date(2026, 12, 15, 15, 30);
    StatsData stats;

    Fixture() {
        for (int k = 0; k < 14; ++k) {
            DayStats& day = stats.days[StatsData::dayKey(*calendar.addingDays(-k, now), calendar)];
            day.left = 1200 + 97 * k;
            day.right = 40 + k;
            day.scrollTicks = 800 + 13 * k;
            day.apps = {{"com.figma.Desktop", 600 + k}, {"org.mozilla.firefox", 400 + 2 * k}, {"code", 150}};
        }
        stats.appNames = {{"com.figma.Desktop", "Figma"}, {"org.mozilla.firefox", "Firefox"}, {"code", "Code"}};
    }
    StatsCardView statsCard(std::int64_t shape) const {
        return StatsCardView{stats, StatsCardRange::week, shape == 0 ? StatsCardShape::portrait : StatsCardShape::landscape,
                             now, QStringLiteral("tocka.app")};
    }
    WeeklyCardView weeklyCard() const { return WeeklyCardView{WeeklySummary::make(stats, now, calendar), WeeklyCardTheme::cream, true}; }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

void BM_StatsCardDraw(benchmark::State& state) {
    const StatsCardView card = fixture().statsCard(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(card.render(fixture().where));
}

void BM_StatsCardPng(benchmark::State& state) {
    const StatsCardView card = fixture().statsCard(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(card.pngData(fixture().where));
}

void BM_WeeklyCardDraw(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fixture().weeklyCard().render(fixture().where));
}

void BM_WeeklyCardPng(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(fixture().weeklyCard().pngData(fixture().where));
}

BENCHMARK(BM_StatsCardDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatsCardPng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeeklyCardDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WeeklyCardPng)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tocka

int main(int argc, char** argv) {
    return tocka::bench::runOffscreen<QGuiApplication>(argc, argv);
}
