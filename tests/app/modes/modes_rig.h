#pragma once
// The modes tool over a scratch user-defaults file, its own preference store (logging every
// real change), a hot-key centre over the fake grabber, its own notification bus (logging every
// "tocka.modeChanged") and its own window registry. Log lines are captured.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/prefs/prefs_store.h"
#include "app/shell/hot_key_center.h"
#include "app/shell/notification_bus.h"
#include "app/shell/window_registry.h"
#include "app/tools/modes/modes_tool.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/json_writer.h"
#include "core/foundation/log.h"
#include "platform/fake/fake_hot_key_grabber.h"
#include "tests/app/event_loop.h"

namespace tocka::testing {

inline constexpr int kDeadlineMs = 30'000;

class ModesRig : public ::testing::Test {
protected:
    // An hour: nothing is saved by the preference store's timer while a test runs.
    static constexpr int kSaveDelayMs = 3'600'000;

    ModesRig() {
        setLogSinkForTesting([this](std::string_view line) { logged.emplace_back(line); });
        defaults =
            std::make_shared<DefaultsStore>(std::filesystem::path(dir.path().toStdString()) / "defaults.json", 3600);
        prefs = std::make_unique<PrefsStore>(defaults, kSaveDelayMs);
        prefs->setOnChange([this](const Prefs& p) { prefsChanges.push_back(p); });
        hotKeys = std::make_unique<HotKeyCenter>(grabber);
        bus.observe(QString::fromLatin1(NotificationBus::modeChanged), &observer,
                    [this](const BusNotification& n) { posts.push_back(n); });
    }
    ~ModesRig() override {
        windows.reset();
        tool.reset();
        setLogSinkForTesting({});
    }

    // The tool over the stored record `stored` (none: nothing stored), not started.
    ModesTool& makeTool(const std::optional<ModesSettings>& stored = std::nullopt,
                        std::function<std::string()> newModeID = {}) {
        if (stored) defaults->setData("tool.modes", writeJsonOrDie(stored->toJson()));
        ModesTool::Services services{[this]() -> PrefsStore& { return *prefs; },
                                     [this]() -> HotKeyCenter& { return *hotKeys; },
                                     [this]() -> NotificationBus& { return bus; },
                                     [this]() -> WindowManager& { return *windows; }};
        if (newModeID) services.newModeID = std::move(newModeID);
        tool = std::make_unique<ModesTool>(std::move(services), defaults);
        return *tool;
    }

    // The record as stored under "tool.modes" now.
    ModesSettings storedRecord() const {
        const std::optional<std::string> bytes = defaults->getData("tool.modes");
        if (!bytes) return {};
        std::string error;
        std::optional<ModesSettings> record = ModesSettings::fromJson(nlohmann::json::parse(*bytes), &error);
        EXPECT_TRUE(record) << error;
        return record.value_or(ModesSettings{});
    }

    // Assigns the preferences as another part of the app would: not logged as a change.
    void edit(const std::function<void(Prefs&)>& change) {
        Prefs p = prefs->prefs();
        change(p);
        const std::size_t before = prefsChanges.size();
        prefs->setPrefs(p);
        prefsChanges.resize(before);
    }

    // Lets the tool's change notice reach the views.
    void settle() {
        bool done = false;
        QMetaObject::invokeMethod(&observer, [&done] { done = true; }, Qt::QueuedConnection);
        processEventsUntil([&] { return done; }, kDeadlineMs);
    }

    static std::string writeJsonOrDie(const nlohmann::json& json) {
        std::optional<std::string> text = writeJson(json);
        EXPECT_TRUE(text);
        return text.value_or("{}");
    }

    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> defaults;
    std::unique_ptr<PrefsStore> prefs;
    FakeHotKeyGrabber grabber;
    std::unique_ptr<HotKeyCenter> hotKeys;
    NotificationBus bus;
    QObject observer;
    std::unique_ptr<WindowManager> windows = std::make_unique<WindowManager>();
    std::unique_ptr<ModesTool> tool;

    std::vector<Prefs> prefsChanges;      // each real change of the preferences, in order
    std::vector<BusNotification> posts;   // every "tocka.modeChanged", in order
    std::vector<std::string> logged;      // log lines
};

// A post's object as the tool means it: the mode id, or "" for none.
inline std::string objectOf(const BusNotification& n) {
    return n.object.isValid() ? n.object.toString().toStdString() : std::string();
}

} // namespace tocka::testing
