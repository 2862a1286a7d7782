// Per-key cost of keyboard sounds on the key tap's thread: the real KeyboardTap (its handler
// snapshot, the press turned into its event) over a scripted key port, the keyboard sounds
// tool's handleKey with its real snapshot of rendered takes, and the real KeyboardQuietGate over
// preferences and a context monitor with fake desktop ports. The sound goes either to a player
// that does nothing or to the real SoundEngine over a fake audio output (nothing pulls from it).
// Each benchmark reports the median and 99th percentile of single presses and the heap
// allocations made during the presses themselves (alloc_counter.h), counted around each call.
//
// The clock advances between presses as typing does (`range(0)` milliseconds a key), so the
// gate asks the main thread for a fresh answer once a simulated second, as it does in the app;
// the main thread's work for it runs between the timed presses and is not counted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "app/click/context_monitor.h"
#include "app/keys/keyboard_quiet_gate.h"
#include "app/keys/keyboard_tap.h"
#include "app/prefs/prefs_store.h"
#include "app/sound/sound_engine.h"
#include "app/tools/keyboard_sounds/keyboard_sounds_tool.h"
#include "core/foundation/clock.h"
#include "core/foundation/defaults_store.h"
#include "platform/fake/fake_audio_output.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_key_events.h"
#include "platform/fake/fake_microphone_monitor.h"

#include "bench/alloc_counter.h"
#include "bench/offscreen_main.h"

namespace tocka {
namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

template <typename Pred>
bool runLoopUntil(Pred done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

enum class Output { none, engine };

// The tool switched on (takes rendered into the scratch cache, snapshot installed) over the real
// tap and gate.
struct Rig {
    std::shared_ptr<DefaultsStore> defaults;
    PrefsStore prefs;
    FakeFrontAppWatcher apps;
    FakeMicrophoneMonitor microphone;
    ContextMonitor context{apps, microphone};
    ManualClock clock{1000.0};
    KeyboardQuietGate gate{prefs, context, &apps, clock};
    FakeKeyEvents events;
    KeyboardTap tap{events};
    ManualClock engineClock{1000.0};
    std::unique_ptr<SoundEngine> engine;
    std::unique_ptr<KeyboardSoundsTool> tool;

    explicit Rig(Output output)
        : defaults(std::make_shared<DefaultsStore>(
              std::filesystem::path(scratch().path().toStdString()) / "defaults.json", 3600)),
          prefs(defaults, 3'600'000) {
        gate.refresh();
        KeySoundPlayer player{[](const std::optional<std::string>& file, double volume, double pan, double variation) {
                                  benchmark::DoNotOptimize(file);
                                  benchmark::DoNotOptimize(volume + pan + variation);
                              },
                              [](const std::vector<std::string>&) {}};
        if (output == Output::engine) {
            engine = std::make_unique<SoundEngine>(std::make_unique<FakeAudioOutput>(), 7, engineClock);
            engine->start();
            player = KeySoundPlayer::of(*engine);
        }
        tool = std::make_unique<KeyboardSoundsTool>(
            KeyboardSoundsTool::Services{[this]() -> KeyboardTap& { return tap; },
                                         [this]() -> KeyboardQuietGate& { return gate; }, std::move(player),
                                         KeyboardSoundsTool::defaultCacheFolder()},
            defaults);
        tool->start();
        tool->settings.update([](KeyboardSoundsSettings& s) {
            s.enabled = true;
            s.profile = "soft-tactile";
            s.volume = 0.8;
            s.distinctKeys = true;
            s.variation = 0.3;
        });
        if (!runLoopUntil([this] { return tool->snapshot() != nullptr && events.running(); }, 120'000))
            throw std::runtime_error("the keyboard sounds tool never installed its takes");
        if (engine) engine->waitUntilIdle(); // the takes decoded and kept
    }
    ~Rig() {
        tool.reset();
        engine.reset();
    }
};

// Typing: letters, a Space every 6th key, Backspace and Return now and then (evdev codes).
constexpr std::array<int, 24> kTyping{20, 24, 46, 37, 30, 57, 36, 22, 50, 25, 18, 57,
                                      14, 31, 38, 23, 49, 57, 17, 24, 19, 32, 28, 57};

void BM_KeyPress(benchmark::State& state, Output output) {
    Rig rig(output);
    const double step = static_cast<double>(state.range(0)) / 1000.0;
    std::array<KeyEvent, kTyping.size()> presses;
    for (std::size_t i = 0; i < kTyping.size(); ++i) {
        presses[i].evdevCode = kTyping[i];
        presses[i].characters = kTyping[i] == 57 ? QStringLiteral(" ") : QStringLiteral("a");
    }

    static std::array<double, 1 << 20> samples; // ns; outside the heap
    std::size_t count = 0, allocations = 0, refreshDue = 0;
    auto press = [&](std::size_t i) {
        rig.clock.advance(step);
        const std::size_t before = bench::allocations();
        const auto start = std::chrono::steady_clock::now();
        rig.events.push(presses[i % presses.size()]);
        const auto end = std::chrono::steady_clock::now();
        const std::size_t made = bench::allocations() - before;
        samples[count++ % samples.size()] = std::chrono::duration<double, std::nano>(end - start).count();
        allocations += made;
        if (made) ++refreshDue;
    };
    for (std::size_t warm = 0; warm < 64; ++warm) press(warm);
    QCoreApplication::processEvents();
    count = 0, allocations = 0, refreshDue = 0;

    std::size_t i = 0;
    for (auto _ : state) {
        press(i++);
        // The main thread answers the gate's refresh requests between presses.
        if (i % 256 == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            if (rig.engine) rig.engine->waitUntilIdle();
            state.ResumeTiming();
        }
    }

    const std::size_t n = std::min(count, samples.size());
    std::sort(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
    state.counters["median_ns"] = n ? samples[n / 2] : 0;
    state.counters["p99_ns"] = n ? samples[std::min(n - 1, n * 99 / 100)] : 0;
    state.counters["allocs/key"] = count ? static_cast<double>(allocations) / static_cast<double>(count) : 0;
    state.counters["allocating_keys"] = static_cast<double>(refreshDue);
    state.counters["keys"] = static_cast<double>(count);
    state.SetLabel(output == Output::none ? "null player" : "sound engine, fake output");
}
// 8 keys a second (125 ms a key), a fast burst (30 ms a key), and keys that all fall within the
// gate's second (0 ms: it never asks for a fresh answer, the steady path alone).
BENCHMARK_CAPTURE(BM_KeyPress, null_player, Output::none)->Arg(125)->Arg(30)->Arg(0);
BENCHMARK_CAPTURE(BM_KeyPress, sound_engine, Output::engine)->Arg(125)->Arg(30)->Arg(0);

} // namespace
} // namespace tocka

int main(int argc, char** argv) {
    // The takes are rendered into a scratch cache folder, never the user's.
    qputenv("XDG_CACHE_HOME", (tocka::scratch().path() + "/cache").toUtf8());
    return tocka::bench::runOffscreen<QApplication>(argc, argv);
}
