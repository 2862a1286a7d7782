// Per-event cost of the click road's plain logic: the scroll tick accumulator, the quiet/output
// decision, the rhythm detector and the haptic planner. Each benchmark also counts heap
// allocations inside its timed loop and reports them per event; the steady path must make none.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/click/haptic_planner.h"
#include "core/click/quiet_rules.h"
#include "core/click/rhythm_shortcuts.h"
#include "core/click/scroll_ticks.h"

#include "bench/alloc_counter.h"

namespace tocka {
namespace {

// Runs the timed loop through `perEvent` and reports allocations per event.
template <typename PerEvent>
void measure(benchmark::State& state, PerEvent&& perEvent) {
    std::size_t i = 0;
    const std::size_t before = bench::allocations();
    for (auto _ : state) perEvent(i++);
    const std::size_t allocations = bench::allocations() - before;
    state.counters["allocs/event"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    if (allocations != 0) state.SkipWithError("the per-event path allocated");
}

void BM_ScrollTicks(benchmark::State& state) {
    // The pipeline's accumulator; a trackpad gesture of 7-point deltas every 1/128 s, turning
    // round now and then, with a notched-wheel event mixed in.
    ScrollTickAccumulator acc(36, 0.022, 2);
    measure(state, [&](std::size_t i) {
        const double now = 1000.0 + static_cast<double>(i) / 128;
        acc.pointsPerTick = ScrollTickAccumulator::clampPointsPerTick(36);
        const bool continuous = i % 16 != 15;
        const double delta = (i / 64) % 2 == 0 ? 7.0 : -7.0;
        benchmark::DoNotOptimize(acc.ticks(continuous, delta, now));
    });
}
BENCHMARK(BM_ScrollTicks);

void BM_OutputDecision(benchmark::State& state) {
    // Ten quiet rules; the front app alternates between one near the end, one without a rule and
    // none known.
    std::vector<QuietRule> rules;
    for (int n = 0; n < 10; ++n)
        rules.push_back({"org.example.App" + std::to_string(n), "App " + std::to_string(n), n % 2 == 0, n % 3 == 0});
    const std::string matched = "org.example.App8";
    const std::string unmatched = "org.mozilla.firefox";
    measure(state, [&](std::size_t i) {
        const bool inCall = OutputDecision::callInProgress(i % 4 == 0, i % 8 == 0, i % 3 == 0);
        std::optional<std::string_view> front;
        if (i % 3 == 0) front = matched;
        else if (i % 3 == 1) front = unmatched;
        benchmark::DoNotOptimize(OutputDecision::decide(true, front, rules, true, inCall));
    });
}
BENCHMARK(BM_OutputDecision);

void BM_RhythmDetector(benchmark::State& state) {
    // Three shortcuts; quick right-click triples, left clicks between them and an occasional
    // middle click, presses 1/16 s apart.
    RhythmDetector detector({
        RhythmShortcut("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", MouseButton::right, 3, 600,
                       ShortcutAction::toggleTocka, true),
        RhythmShortcut("6BA7B810-9DAD-11D1-80B4-00C04FD430C8", MouseButton::right, 2, 300,
                       ShortcutAction::nextSound, false),
        RhythmShortcut("123E4567-E89B-12D3-A456-426614174000", MouseButton::left, 4, 800,
                       ShortcutAction::toggleRecording, true),
    });
    measure(state, [&](std::size_t i) {
        const double now = 1000.0 + static_cast<double>(i) / 16;
        const std::size_t phase = i % 10;
        const MouseButton button = phase < 3 ? MouseButton::right : phase < 9 ? MouseButton::left : MouseButton::other;
        benchmark::DoNotOptimize(detector.registerClick(button, now));
    });
}
BENCHMARK(BM_RhythmDetector);

void BM_HapticPlan(benchmark::State& state) {
    HapticSettings settings;
    settings.enabled = true;
    settings.clicks = true;
    settings.scrollEvery = 3;
    HapticPlanner planner(settings);
    const HapticEvent events[] = {HapticEvent::click(), HapticEvent::scroll(1), HapticEvent::scroll(2),
                                  HapticEvent::doubleClick(), HapticEvent::longPress(), HapticEvent::scroll(1),
                                  HapticEvent::shortcut(), HapticEvent::recording()};
    measure(state, [&](std::size_t i) {
        const double now = 1000.0 + static_cast<double>(i) / 64;
        benchmark::DoNotOptimize(planner.plan(events[i % 8], i % 5 == 0, now));
    });
}
BENCHMARK(BM_HapticPlan);

} // namespace
} // namespace tocka

BENCHMARK_MAIN();
