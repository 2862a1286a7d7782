// The stats page over a year of statistics (400 days × 20 apps, per-app counts on every day):
// - BM_StatsStoreCopy: one whole copy of the store's data in one hold of its lock, for
//   comparison;
// - BM_StatsStoreCopyIntoATickBehind: the page's copy two seconds after the last one, one hold
//   of the lock (budget 300 µs);
// - BM_StatsStoreCopyIntoEmpty: a first copy, in holds of 64 days and a last walk;
// - BM_StatsPaneFirstBuild: making the page and drawing all of it, share-card preview included
//   (budget 250 ms);
// - BM_StatsPaneTickUnchanged: a refresh tick while nothing changed (budget 2 ms);
// - BM_StatsPaneTickChanged: a click counted, then the tick that copies, rebuilds the figures
//   and draws the page again with its preview (budget 25 ms).
// Offscreen Qt, en_US, days in UTC. Times are wall clock.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QTemporaryDir>

#include "app/settings/controls/card_preview.h"
#include "app/settings/pane_context.h"
#include "app/settings/stats_pane.h"
#include "app/stats/stats_store.h"

#include "bench/offscreen_main.h"

namespace tocka {
namespace {

constexpr int kDays = 400;
constexpr int kApps = 20;

struct Rig {
    QTemporaryDir folder;
    CalendarHelper calendar{"UTC"};
    ManualClock clock{1000, *calendar.date(2026, 12, 15, 15, 30)};
    std::unique_ptr<StatsStore> store;
    PaneContext context;

    Rig() {
        StatsData stats;
        for (int d = 0; d < kDays; ++d) {
            DayStats& day = stats.days[StatsData::dayKey(*calendar.addingDays(-d, clock.now()), calendar)];
            day.left = 900 + 7 * d % 300;
            day.right = 40 + d % 17;
            day.other = d % 5;
            day.scrollTicks = 600 + 11 * d % 200;
            for (int a = 0; a < kApps; ++a) day.apps["org.example.application" + std::to_string(a)] = 10 + (a * d) % 90;
        }
        for (int a = 0; a < kApps; ++a)
            stats.appNames["org.example.application" + std::to_string(a)] = "Application " + std::to_string(a);
        stats.recordingSeconds = 5400;
        stats.recordingsCount = 12;
        const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "stats.json";
        std::ofstream(file, std::ios::binary) << *stats.fileText();
        store = std::make_unique<StatsStore>(file, clock, calendar, 3'600'000);
        context.stats = store.get();
        context.clock = &clock;
    }

    std::unique_ptr<StatsPane> makePane() {
        auto pane = std::make_unique<StatsPane>(
            context, StatsPane::Options{QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("tocka.app")});
        pane->resize(520, 1400);
        return pane;
    }
};

Rig& rig() {
    static Rig r;
    return r;
}

// Lays the page out and draws all of it, preview included, as the next paint after a change
// would (more than it: a real paint redraws only what changed).
void drawPage(StatsPane& pane) { benchmark::DoNotOptimize(pane.grab()); }

void BM_StatsStoreCopy(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(rig().store->data());
}

// The walk of a copy a tick behind: the one hold of the lock a refresh takes.
void BM_StatsStoreCopyIntoATickBehind(benchmark::State& state) {
    StatsData target = rig().store->data();
    for (auto _ : state) {
        state.PauseTiming();
        rig().store->recordClick(MouseButton::left, StatsData::FrontApp{"org.example.application3", "Application 3"});
        state.ResumeTiming();
        rig().store->copyInto(target);
    }
}

// A first copy into an empty target: batches of days, then the walk.
void BM_StatsStoreCopyIntoEmpty(benchmark::State& state) {
    for (auto _ : state) {
        StatsData target;
        rig().store->copyInto(target);
        benchmark::DoNotOptimize(target);
    }
}

void BM_StatsPaneFirstBuild(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<StatsPane> pane = rig().makePane();
        drawPage(*pane);
        state.PauseTiming();
        pane.reset();
        state.ResumeTiming();
    }
}

void BM_StatsPaneTickUnchanged(benchmark::State& state) {
    std::unique_ptr<StatsPane> pane = rig().makePane();
    drawPage(*pane);
    for (auto _ : state) pane->refresh();
    if (pane->copiesTaken() != 1) state.SkipWithError("an unchanged tick copied the store");
}

void BM_StatsPaneTickChanged(benchmark::State& state) {
    std::unique_ptr<StatsPane> pane = rig().makePane();
    drawPage(*pane);
    for (auto _ : state) {
        rig().store->recordClick(MouseButton::left, StatsData::FrontApp{"org.example.application3", "Application 3"});
        pane->refresh();
        drawPage(*pane);
    }
}

BENCHMARK(BM_StatsStoreCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatsStoreCopyIntoATickBehind)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatsStoreCopyIntoEmpty)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatsPaneFirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatsPaneTickUnchanged)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StatsPaneTickChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tocka

int main(int argc, char** argv) {
    return tocka::bench::runOffscreen<QApplication>(argc, argv);
}
