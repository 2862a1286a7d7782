// The statistics' share of the click road: one press counted into today's record (day key,
// one or two map updates), as the event-tap thread does it under the store's lock.
#include <benchmark/benchmark.h>

#include "core/foundation/calendar.h"
#include "core/stats/click_stats.h"

namespace {

using namespace tocka;

void BM_DayKey(benchmark::State& state) {
    CalendarHelper calendar("Europe/Berlin");
    Date date = 1'741'340'000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(calendar.dayKey(date));
        date += 0.25;
    }
}
BENCHMARK(BM_DayKey);

void BM_RecordClickSteady(benchmark::State& state) {
    CalendarHelper calendar("Europe/Berlin");
    StatsData data;
    // A year of history, so the lookups run in a realistically sized map.
    for (int day = 0; day < 365; ++day)
        data.recordClick(MouseButton::left, StatsData::FrontApp{"org.mozilla.firefox", "Firefox"},
                         1'741'340'000 - day * 86400.0, calendar);
    Date date = 1'741'340'000;
    const StatsData::FrontApp app{"org.mozilla.firefox", "Firefox"};
    for (auto _ : state) {
        data.recordClick(MouseButton::left, app, date, calendar);
        date += 0.25;
    }
    benchmark::DoNotOptimize(data);
}
BENCHMARK(BM_RecordClickSteady);

} // namespace

BENCHMARK_MAIN();
