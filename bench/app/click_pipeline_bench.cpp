// Per-event cost of the click pipeline with its real logic (snapshot reference, rhythm detector,
// scroll accumulator, drag test, the real hold queue's schedule and cancel) and outputs that do
// nothing. Each benchmark reports the median and 99th percentile of single events, and the heap
// allocations per event counted by a replaced global operator new: the steady path must make none.
// BM_SnapshotTake compares taking the snapshot by reference with copying the whole value.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/click/click_pipeline.h"
#include "app/click/delayed_jobs.h"

#include "bench/alloc_counter.h"

namespace tocka {
namespace {

// Main-thread jobs run at once and reach the null outputs, so their building and running counts.
struct InlineMain final : MainExecutor {
    void post(SmallJob job) override { job(); }
};

PipelineSnapshot benchSnapshot() {
    PipelineSnapshot s;
    s.sounds = {"/usr/share/tocka/Sounds/snap/flint-down.wav", "/usr/share/tocka/Sounds/snap/flint-up.wav",
                "/usr/share/tocka/Sounds/snap/flint-double.wav", "/usr/share/tocka/Sounds/fx/hold.wav",
                "/usr/share/tocka/Sounds/snap/flint-scroll.wav", "/usr/share/tocka/Sounds/drag/zip-loop.wav", 0.3};
    s.frontApp = PipelineSnapshot::FrontApp{"org.mozilla.firefox", "Firefox Web Browser"};
    // Rhythms that the benchmark's presses never complete, so the detector does its full work.
    s.shortcuts = {
        RhythmShortcut("E621E1F8-C36C-495A-93FC-0C247A3E6E5F", MouseButton::right, 3, 600, ShortcutAction::toggleTocka, true),
        RhythmShortcut("0B5D3C1A-1111-4222-8333-944455556666", MouseButton::other, 2, 400, ShortcutAction::nextSound, true),
        RhythmShortcut("7C9E6679-7425-40DE-944B-E07FC1F90AE7", MouseButton::left, 5, 300, ShortcutAction::toggleRecording, true),
    };
    return s;
}

struct Rig {
    NullClickOutputs outputs;
    InlineMain main;
    SerialDelayQueue hold{ClickPipeline::kHoldQueueLabel};
    ManualClock clock{1000.0};
    ClickPipeline pipeline{outputs, main, hold, clock};

    Rig() {
        pipeline.setSnapshot(benchSnapshot());
        pipeline.setRecorderSink([](DesktopPoint point, MouseButton) { benchmark::DoNotOptimize(point); });
        pipeline.setOnClickForPet([](MouseButton button) { benchmark::DoNotOptimize(button); });
        pipeline.setOnScrollForPet([](int ticks) { benchmark::DoNotOptimize(ticks); });
    }
};

// Times every event on its own; reports the median and p99 of single events and the allocations
// per event. `events(i, handle)` calls handle(event) for the i-th iteration's events.
template <typename Events>
void measure(benchmark::State& state, Rig& rig, Events&& events) {
    static std::array<double, 1 << 20> samples; // ns; filled round-robin, outside the heap
    std::size_t count = 0;
    std::size_t events_ = 0;
    auto handle = [&](const PointerEvent& event) {
        const auto start = std::chrono::steady_clock::now();
        rig.pipeline.handle(event);
        const auto end = std::chrono::steady_clock::now();
        samples[count++ % samples.size()] = std::chrono::duration<double, std::nano>(end - start).count();
        ++events_;
    };
    for (std::size_t warm = 0; warm < 64; ++warm) events(warm, handle); // first-use growth, if any
    count = 0, events_ = 0;

    std::size_t i = 64;
    const std::size_t before = bench::allocations();
    for (auto _ : state) events(i++, handle);
    const std::size_t allocations = bench::allocations() - before;

    const std::size_t n = std::min(count, samples.size());
    std::sort(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    state.counters["median_ns"] = n ? samples[n / 2] : 0;
    state.counters["p99_ns"] = n ? samples[std::min(n - 1, n * 99 / 100)] : 0;
    state.counters["allocs/event"] = events_ ? static_cast<double>(allocations) / static_cast<double>(events_) : 0;
    state.counters["events"] = static_cast<double>(events_);
    if (allocations != 0) state.SkipWithError("the per-event path allocated");
}

PointerEvent pointer(PointerEvent::Kind kind, int button, double x, double y, int clickState = 0) {
    PointerEvent e;
    e.kind = kind, e.button = button, e.x = x, e.y = y, e.clickState = clickState;
    return e;
}

// A left click every 0.3 s: press (sound, hold timers, ripple, count, recorder, pet) and release
// (cancels the timers, release sound, echo ripple).
void BM_Click(benchmark::State& state) {
    Rig rig;
    measure(state, rig, [&](std::size_t i, auto& handle) {
        const double x = static_cast<double>(i % 1440);
        rig.clock.advance(0.3);
        handle(pointer(PointerEvent::Kind::press, 0, x, 400, 1));
        handle(pointer(PointerEvent::Kind::release, 0, x, 400, 1));
    });
}
BENCHMARK(BM_Click);

// A left drag: press, the drag that starts the loop, eight more drags, release.
void BM_Drag(benchmark::State& state) {
    Rig rig;
    measure(state, rig, [&](std::size_t, auto& handle) {
        rig.clock.advance(0.3);
        handle(pointer(PointerEvent::Kind::press, 0, 100, 100, 1));
        for (int step = 1; step <= 9; ++step) handle(pointer(PointerEvent::Kind::drag, 0, 100 + 10.0 * step, 100));
        handle(pointer(PointerEvent::Kind::release, 0, 190, 100, 1));
    });
}
BENCHMARK(BM_Drag);

// Trackpad scrolling, 14 points every 1/60 s, a tick now and then (statistics, haptics, pet, sound).
void BM_Scroll(benchmark::State& state) {
    Rig rig;
    measure(state, rig, [&](std::size_t i, auto& handle) {
        rig.clock.advance(1.0 / 60);
        PointerEvent e = pointer(PointerEvent::Kind::scroll, 0, 700, 300);
        e.continuous = true;
        e.pointDeltaAxis1 = (i / 200) % 2 ? -14 : 14;
        handle(e);
    });
}
BENCHMARK(BM_Scroll);

// Taking the snapshot for an event: the pipeline's reference against a copy of the whole value
// (strings, shortcut list) under the same lock.
void BM_SnapshotTake(benchmark::State& state) {
    const bool whole = state.range(0) != 0;
    Locked<std::shared_ptr<const PipelineSnapshot>> byReference(std::make_shared<const PipelineSnapshot>(benchSnapshot()));
    Locked<PipelineSnapshot> byValue(benchSnapshot());
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        if (whole) {
            PipelineSnapshot copy = byValue.read();
            benchmark::DoNotOptimize(copy);
        } else {
            auto ref = byReference.read();
            benchmark::DoNotOptimize(ref);
        }
    }
    state.counters["allocs/take"] = benchmark::Counter(
        static_cast<double>(bench::allocations() - before), benchmark::Counter::kAvgIterations);
    state.SetLabel(whole ? "whole value" : "shared reference");
}
BENCHMARK(BM_SnapshotTake)->Arg(0)->Arg(1);

} // namespace
} // namespace tocka

BENCHMARK_MAIN();
