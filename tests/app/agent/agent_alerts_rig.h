#pragma once
// The agent alerts tool over fakes: a scratch user-defaults file, sounds folder and home folder
// ($HOME and $XDG_DATA_HOME point into a temporary folder), preferences and a context monitor
// over fake desktop ports, its own notification bus and mode tracker (finding the mode
// `modeOnAtStart` gives on at its start), a manual clock, and
// recorders for what the tool asked the sound engine to play and the glow to flash. Log lines
// are captured. The desktop's handler of tocka links is a flag.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/click/context_monitor.h"
#include "app/prefs/prefs_store.h"
#include "app/shell/notification_bus.h"
#include "app/tools/agent_alerts/agent_alerts_tool.h"
#include "app/tools/ai/ai_mode_tracker.h"
#include "core/foundation/clock.h"
#include "core/foundation/defaults_store.h"
#include "core/foundation/log.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_microphone_monitor.h"
#include "tests/app/event_loop.h"
#include "tests/app/scoped_env.h"

namespace tocka::testing {

inline constexpr int kDeadlineMs = 30'000;

struct PlayedTone {
    std::string file;
    double volume = 0;
    double pan = 0;
    double variation = 0;
};

class AgentAlertsRig : public ::testing::Test {
protected:
    AgentAlertsRig()
        : home_("HOME", QByteArray::fromStdString((root() / "home").string())),
          dataHome_("XDG_DATA_HOME", QByteArray::fromStdString((root() / "data").string())) {
        std::filesystem::create_directories(root() / "home");
        setLogSinkForTesting([this](std::string_view line) { logged.emplace_back(line); });
    }
    ~AgentAlertsRig() override {
        tool.reset();
        setLogSinkForTesting({});
    }

    std::filesystem::path root() const { return std::filesystem::path(dir_.path().toStdString()); }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path soundsFolder() const { return root() / "data" / "Tocka" / "AgentSounds"; }

    std::unique_ptr<AgentAlertsTool> makeTool() {
        return std::make_unique<AgentAlertsTool>(
            AgentAlertsTool::Services{
                [this](const std::optional<std::string>& file, double volume, double pan, double variation) {
                    played.push_back({file.value_or(""), volume, pan, variation});
                },
                [this](const std::vector<std::string>& files) { preloaded = files; },
                [this] { return prefs.prefs().enabled; },
                [this]() -> AIModeTracker& { return tracker; },
                [this](const QColor& color) { glows.push_back(color); },
                [] { return false; },
                &clock,
                AgentAlertsTool::defaultSoundsFolder(),
                LinkSchemeRegistration::Handler{[this] { return linksReachTocka; },
                                                [this]() -> std::optional<QString> {
                                                    ++linkRegistrations;
                                                    if (linkRegistrationFailure) return linkRegistrationFailure;
                                                    linksReachTocka = true;
                                                    return std::nullopt;
                                                }},
            },
            defaults);
    }

    // The tool, started.
    AgentAlertsTool& started() {
        if (!tool) tool = makeTool();
        tool->start();
        return *tool;
    }

    // Opens links as the link router would hand them over, then lets the queued alerts run.
    void open(const std::vector<QString>& links) {
        for (const QString& link : links) tool->handleLink(link);
        processEventsUntil([] { return false; }, 50);
    }

    std::string toneFile(AlertTone tone) const {
        return (soundsFolder() / (std::string(toRaw(tone)) + "-v1.wav")).string();
    }
    std::vector<std::string> playedFiles() const {
        std::vector<std::string> files;
        for (const PlayedTone& p : played) files.push_back(p.file);
        return files;
    }

    void announceMode(const QVariant& object) { bus.post(QString::fromLatin1(NotificationBus::modeChanged), object); }

private:
    QTemporaryDir dir_;
    ScopedEnv home_;
    ScopedEnv dataHome_;

protected:
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(root() / "defaults.json", 3600);
    PrefsStore prefs{defaults, 3'600'000};
    FakeFrontAppWatcher apps;
    FakeMicrophoneMonitor microphone;
    ContextMonitor context{apps, microphone};
    NotificationBus bus;
    // The mode the tracker finds on when it starts (the modes tool's active mode); none unset.
    std::function<std::optional<std::string>()> modeOnAtStart;
    AIModeTracker tracker{AIModeTracker::Services{
        [this]() -> NotificationBus& { return bus; }, [this]() -> PrefsStore& { return prefs; },
        [this]() -> const ContextMonitor* { return &context; },
        [this] { return modeOnAtStart ? modeOnAtStart() : std::nullopt; }}};
    ManualClock clock{1000.0, 1'700'000'000.0};
    std::unique_ptr<AgentAlertsTool> tool;

    // The desktop's tocka link handler: whether it is tocka, how often tocka registered, and
    // what a registration fails with (none: it works).
    bool linksReachTocka = true;
    int linkRegistrations = 0;
    std::optional<QString> linkRegistrationFailure;

    std::vector<PlayedTone> played;
    std::vector<std::string> preloaded;
    std::vector<QColor> glows;
    std::vector<std::string> logged;
};

} // namespace tocka::testing
