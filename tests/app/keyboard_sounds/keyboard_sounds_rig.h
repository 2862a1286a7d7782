#pragma once
// The keyboard sounds tool over fakes: a scratch user-defaults file and cache folder
// ($XDG_CACHE_HOME points into a temporary folder), preferences, a context monitor and the real
// quiet gate over fake desktop ports, the real key tap over FakeKeyEvents, and a player that
// records what the tool asked the sound engine to play, with the time it asked. Log lines are
// captured.

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/click/context_monitor.h"
#include "app/keys/keyboard_quiet_gate.h"
#include "app/keys/keyboard_tap.h"
#include "app/prefs/prefs_store.h"
#include "app/tools/keyboard_sounds/keyboard_sounds_tool.h"
#include "core/foundation/clock.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_key_events.h"
#include "platform/fake/fake_microphone_monitor.h"
#include "tests/app/event_loop.h"
#include "tests/app/scoped_env.h"

namespace tocka::testing {

// Rendering and file I/O run on the tool's own thread; a busy machine gets plenty of time.
inline constexpr int kDeadlineMs = 60'000;

struct Played {
    std::string file;
    double volume = 0;
    double pan = 0;
    double variation = 0;
    std::chrono::steady_clock::time_point at;
};

class KeyboardSoundsRig : public ::testing::Test {
protected:
    KeyboardSoundsRig()
        : cacheHome_("XDG_CACHE_HOME", QByteArray::fromStdString((root() / "cache").string())) {
        setLogSinkForTesting([this](std::string_view line) {
            std::lock_guard guard(lock_);
            logged_.emplace_back(line);
        });
        gate.refresh();
    }
    ~KeyboardSoundsRig() override {
        tool.reset();
        setLogSinkForTesting({});
    }

    std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }

    // The tool over the rig's services and cache folder (under the scratch $XDG_CACHE_HOME).
    std::unique_ptr<KeyboardSoundsTool> makeTool() {
        KeySoundPlayer player{
            [this](const std::optional<std::string>& file, double volume, double pan, double variation) {
                std::lock_guard guard(lock_);
                played_.push_back({file.value_or(""), volume, pan, variation, std::chrono::steady_clock::now()});
            },
            [this](const std::vector<std::string>& files) {
                std::lock_guard guard(lock_);
                preloaded_.insert(preloaded_.end(), files.begin(), files.end());
            }};
        return std::make_unique<KeyboardSoundsTool>(
            KeyboardSoundsTool::Services{[this]() -> KeyboardTap& { return tap; },
                                         [this]() -> KeyboardQuietGate& { return gate; }, std::move(player),
                                         KeyboardSoundsTool::defaultCacheFolder()},
            defaults);
    }

    // The tool started and switched on with `change` applied, once its takes are installed.
    void switchOn(const std::function<void(KeyboardSoundsSettings&)>& change = {}) {
        if (!tool) tool = makeTool();
        tool->start();
        tool->settings.update([&](KeyboardSoundsSettings& s) {
            s.enabled = true;
            if (change) change(s);
        });
        ASSERT_TRUE(processEventsUntil([this] { return tool->snapshot() != nullptr; }, kDeadlineMs))
            << "the takes were never installed";
    }

    // Assigns the settings and waits until the snapshot shows `volume` (each pass installs a new
    // snapshot once its render job has run).
    void changeAndWaitForVolume(double volume, const std::function<void(KeyboardSoundsSettings&)>& change = {}) {
        tool->settings.update([&](KeyboardSoundsSettings& s) {
            s.volume = volume;
            if (change) change(s);
        });
        ASSERT_TRUE(processEventsUntil(
            [&] {
                const auto snapshot = tool->snapshot();
                return snapshot && snapshot->volume == volume;
            },
            kDeadlineMs));
    }

    // The cache folder of one profile.
    std::filesystem::path folder(const std::string& profileID) const {
        return root() / "cache" / "com.tocka.app" / "KeyboardSounds-v1" / profileID;
    }

    void pressKey(int evdevCode, bool isRepeat = false) {
        KeyEvent press;
        press.evdevCode = evdevCode;
        press.isRepeat = isRepeat;
        events.pushOnOwnThread({press});
    }
    void pressButton() {
        KeyEvent click;
        click.kind = KeyEvent::Kind::click;
        events.pushOnOwnThread({click});
    }

    std::vector<Played> played() {
        std::lock_guard guard(lock_);
        return played_;
    }
    void clearPlayed() {
        std::lock_guard guard(lock_);
        played_.clear();
    }
    std::vector<std::string> preloaded() {
        std::lock_guard guard(lock_);
        return preloaded_;
    }
    std::vector<std::string> logged() {
        std::lock_guard guard(lock_);
        return logged_;
    }

private:
    QTemporaryDir dir_;
    ScopedEnv cacheHome_;

protected:
    std::shared_ptr<DefaultsStore> defaults =
        std::make_shared<DefaultsStore>(root() / "defaults.json", 3600);
    PrefsStore prefs{defaults, 3'600'000};
    FakeFrontAppWatcher apps;
    FakeMicrophoneMonitor microphone;
    ContextMonitor context{apps, microphone};
    ManualClock clock;
    KeyboardQuietGate gate{prefs, context, &apps, clock};
    FakeKeyEvents events;
    KeyboardTap tap{events};
    std::unique_ptr<KeyboardSoundsTool> tool;

private:
    std::mutex lock_;
    std::vector<Played> played_;
    std::vector<std::string> preloaded_;
    std::vector<std::string> logged_;
};

} // namespace tocka::testing
