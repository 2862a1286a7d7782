#pragma once
// Agent alerts: Claude Code and Codex, set up with tocka's hooks, open a "tocka://agent" link
// when a turn finishes or they need the user; the tool turns each link into a short synthesized
// tone and a coloured glow along the screen edges. A link only selects an agent, an event and an
// optional title: nothing in it is run or opened.
//
// An alert from a link passes four gates, in order: the tool is on, the agent's switch is on, the
// rate limit (one per agent and event every 2 s, 12 a minute, on the monotonic clock; an alert
// the next gate stops still counts), and tocka's master switch. It then enters the recent list
// (newest first, five at most), sounds unless the AI mode tracker says quiet (quiet apps, calls,
// the "quiet" mode), and glows when the glow is on, whether it sounded or not. The pane's test
// buttons skip the gates and the quiet check.
//
// The tones are rendered once into $XDG_DATA_HOME/Tocka/AgentSounds/<tone>-v1.wav (atomic
// writes; an existing file is used as it is) and preloaded into the sound engine at start.
// Main thread only.

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QObject>
#include <QStringList>

#include "app/tools/agent_alerts/agent_hook_installer.h"
#include "app/tools/agent_alerts/link_scheme_registration.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/agent/agent_alert.h"
#include "core/agent/agent_alert_settings.h"
#include "core/agent/alert_rate_limiter.h"
#include "core/agent/alert_tone.h"
#include "core/foundation/clock.h"

namespace tocka {

class AIModeTracker;
class LinkRouter;

class AgentAlertsTool final : public QObject, public TockaTool {
    Q_OBJECT
public:
    static constexpr const char* kID = "agent-alerts";
    static constexpr int kRecentLimit = 5;
    static constexpr double kMinIntervalSeconds = 2;
    static constexpr int kMaxPerMinute = 12;
    static constexpr int kSampleRate = 48000;
    static constexpr const char* kSoundsFolderName = "AgentSounds";
    // A tone's file name: its raw value + this.
    static constexpr const char* kSoundFileSuffix = "-v1.wav";

    struct RecentEntry {
        Date date = 0; // wall clock, when the alert was accepted
        AgentAlert alert;
    };

    struct Services {
        // SoundEngine::play: file, volume, pan, variation.
        std::function<void(const std::optional<std::string>& file, double volume, double pan, double variation)> play;
        // SoundEngine::preload.
        std::function<void(const std::vector<std::string>& files)> preload;
        // tocka's master switch (the preferences' `enabled`).
        std::function<bool()> masterEnabled;
        std::function<AIModeTracker&()> tracker;
        // AgentGlow::flash, and whether it can only show bands (no compositor).
        std::function<void(const QColor& color)> glow;
        std::function<bool()> glowBandsOnly;
        const Clock* clock = &Clock::system();
        std::filesystem::path soundsFolder; // empty: defaultSoundsFolder()
        // Whether tocka links reach tocka, and registering tocka for them; empty: they do.
        LinkSchemeRegistration::Handler links;
    };

    // The tool of the app, over the shared sound engine, mode tracker and glow; created on first
    // use and kept for the life of the process.
    static AgentAlertsTool& shared();
    // The app's Application Support folder plus "AgentSounds".
    static std::filesystem::path defaultSoundsFolder();

    explicit AgentAlertsTool(Services services,
                             std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                             QObject* parent = nullptr);

    // Starts the mode tracker, then prepares the tone files.
    void start() override;
    QWidget* makeSettingsPane() override;
    // One checkable item "Agent Alerts", checked while the tool is on; choosing it switches the
    // tool on or off (through the AI tools' shared menu target).
    QList<QAction*> menuItems() override;

    ToolSettings<AgentAlertSettings> settings;

    // A tocka link: a valid agent alert becomes its own queued task (in link order); anything
    // else gets the one log line "tocka: ignored URL that is not a valid agent alert".
    void handleLink(const QString& link);
    // Every alert of a batch of opened links, routed as the app routes them (routeLinks).
    void handleLinks(const QStringList& links);
    // Wires a link router as the app needs it: "tocka://agent" links and every other link of
    // the tocka scheme (none of which is a valid alert, so each is logged) go to handleLink of
    // the tool `tool` gives, asked only when a link comes.
    static void routeLinks(LinkRouter& router, std::function<AgentAlertsTool&()> tool);

    // One alert; `test` (the pane's test buttons) skips the gates and the quiet check.
    void handle(const AgentAlert& alert, bool test);

    // Creates the missing tone files, records every tone's file and preloads them.
    void prepareSounds();
    // The tone's file, preparing the files first when none is recorded.
    std::optional<std::string> soundURL(AlertTone tone);
    AlertTone toneForEvent(AgentEvent event) const { return settings.value().toneFor(event); }
    // Plays the tone at the set volume, bypassing the switches, the limit and the quiet check;
    // no glow, no recent entry (the pane's pickers and previews).
    void playTone(AlertTone tone);

    // The pane's hook actions: set-up (first offering to make tocka the handler of tocka links
    // when it is not, since the hooks would not reach it; then keeping the returned record) and
    // the confirmed undo (clearing the record when it succeeds).
    void setUpHooks(AgentHookInstaller::Target target);
    void undoHooks(AgentHookInstaller::Target target);

    const std::deque<RecentEntry>& recent() const { return recent_; }
    const LinkSchemeRegistration::Handler& links() const { return services_.links; }
    bool glowBandsOnly() const { return services_.glowBandsOnly && services_.glowBandsOnly(); }

    // The event's colour: green for stop, orange for needs-input, blue for notification.
    static QColor eventColor(AgentEvent event);

signals:
    // The recent list changed, or a hook action finished; the pane redraws.
    void changed();

private:

    Services services_;
    const std::filesystem::path soundsFolder_;
    AlertRateLimiter limiter_{kMinIntervalSeconds, kMaxPerMinute};
    std::deque<RecentEntry> recent_;
    std::map<AlertTone, std::string> soundURLs_;
};

} // namespace tocka
