// Cost of mixing one 128-frame output block (the device buffer the engine asks for) with all ten
// click voices sounding, pitched, plus the drag loop. The audio thread must not allocate: every
// operator new in the process is counted and reported per block.

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/sound/mixer.h"

#include "bench/alloc_counter.h"

namespace {

tocka::SoundBuffer tone(double hz, double seconds) {
    tocka::SoundBuffer buffer;
    const auto frames = static_cast<std::size_t>(seconds * tocka::kEngineSampleRate);
    buffer.samples.resize(frames);
    for (std::size_t i = 0; i < frames; ++i)
        buffer.samples[i] = static_cast<float>(0.1 * std::sin(2 * M_PI * hz * i / tocka::kEngineSampleRate));
    return buffer;
}

void BM_RenderBlockTenVoices(benchmark::State& state) {
    constexpr std::size_t kBlock = 128;
    std::vector<tocka::SoundBuffer> sounds;
    for (int i = 0; i < 10; ++i) sounds.push_back(tone(300.0 + 70.0 * i, 4.0));
    const tocka::SoundBuffer loop = tone(90.0, 0.5);
    tocka::Mixer mixer(1);
    std::vector<float> out(kBlock * 2);

    auto retrigger = [&] {
        for (int i = 0; i < 10; ++i) mixer.play(sounds[i], 0.8, i / 5.0 - 1.0, 1.0);
        mixer.startLoop(loop, 0.5);
    };
    retrigger();
    long long blocks = 0;
    const long long before = static_cast<long long>(tocka::bench::allocations());
    for (auto _ : state) {
        // 4 s sounds last 1500 blocks; start them again well before they end.
        if (++blocks % 1000 == 0) retrigger();
        mixer.render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const long long allocated = static_cast<long long>(tocka::bench::allocations()) - before;
    state.counters["allocs_per_block"] = blocks ? static_cast<double>(allocated) / static_cast<double>(blocks) : 0;
    state.counters["active_voices"] = 10;
}
BENCHMARK(BM_RenderBlockTenVoices);

} // namespace

BENCHMARK_MAIN();
