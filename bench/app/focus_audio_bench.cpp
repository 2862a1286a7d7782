// One render block of the focus timer's ambience, as the audio thread pulls it: the player's own
// render step (FocusAudio::renderInto) over 128 stereo frames with one kind at level 0.5 (its
// gain settled), for each of the five kinds, and with brown noise and a chime ringing on top.
// Reports the time per block and the heap allocations made inside the blocks (alloc_counter.h),
// which must be zero: the render runs on the audio thread.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "app/tools/focus_timer/focus_audio.h"
#include "core/focus/ambient_synth.h"

#include "bench/alloc_counter.h"

namespace tocka {
namespace {

constexpr int kFocusBenchFrames = 128;

std::unique_ptr<FocusAudio::RenderState> focusBenchState(int kind, bool chime) {
    auto state = std::make_unique<FocusAudio::RenderState>();
    state->synths.reserve(kAmbientKindAllCases.size());
    for (AmbientKind k : kAmbientKindAllCases) state->synths.emplace_back(k, 1, 48000.0);
    state->keepHistory(); // as the player renders: each kind's samples are kept for a remix
    const float target = 0.5f * 0.5f * 0.9f;
    state->targets[std::size_t(kind)].store(target);
    state->gains[std::size_t(kind)] = target;
    if (chime) {
        state->chimeSamples = ChimeSynth::render(48000.0, FocusAudio::kChimeSeconds, FocusAudio::kChimePeak);
        state->chimeVolume.store(0.7f);
        state->chimeRequests.store(1);
    }
    return state;
}

void renderBlocks(benchmark::State& bench, int kind, bool chime) {
    auto state = focusBenchState(kind, chime);
    std::vector<float> out(kFocusBenchFrames * 2);
    std::size_t allocations = 0;
    for (auto _ : bench) {
        if (chime && state->chimePosition >= state->chimeSamples.size()) {
            bench.PauseTiming();
            state->chimeRequests.fetch_add(1);
            bench.ResumeTiming();
        }
        const std::size_t before = bench::allocations();
        FocusAudio::renderInto(*state, out.data(), kFocusBenchFrames);
        allocations += bench::allocations() - before;
        benchmark::DoNotOptimize(out.data());
    }
    bench.counters["allocations_per_block"] = benchmark::Counter(double(allocations) / double(bench.iterations()));
}

void BM_FocusRenderKind(benchmark::State& bench) { renderBlocks(bench, int(bench.range(0)), false); }
BENCHMARK(BM_FocusRenderKind)->DenseRange(0, 4)->ArgName("kind");

void BM_FocusRenderBrownWithChime(benchmark::State& bench) { renderBlocks(bench, 0, true); }
BENCHMARK(BM_FocusRenderBrownWithChime);

// A level change while the stream holds its whole buffer: the render steps back over it (as the
// output asks on a remix) and renders it again with the new level, brown noise, or all five kinds.
void BM_FocusRemixBuffer(benchmark::State& bench) {
    auto state = focusBenchState(0, false);
    if (bench.range(0) == 5)
        for (auto& target : state->targets) target.store(0.225f);
    const int held = 2 * FocusAudio::kBufferFrames + FocusAudio::kExtraBufferFrames;
    std::vector<float> out(std::size_t(held) * 2);
    FocusAudio::renderInto(*state, out.data(), held);
    std::size_t allocations = 0;
    float level = 0.225f;
    for (auto _ : bench) {
        level = level > 0.2f ? 0.1f : 0.225f;
        state->targets[0].store(level);
        const std::size_t before = bench::allocations();
        const int back = FocusAudio::stepBack(*state, held);
        FocusAudio::renderInto(*state, out.data(), back);
        allocations += bench::allocations() - before;
        benchmark::DoNotOptimize(out.data());
    }
    bench.counters["allocations_per_remix"] = benchmark::Counter(double(allocations) / double(bench.iterations()));
}
BENCHMARK(BM_FocusRemixBuffer)->Arg(1)->Arg(5)->ArgName("kinds")->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tocka

BENCHMARK_MAIN();
