/*
 * Turns links opened by the coding agents into sounds, glows and entries in a short recent list,
 * and runs the set-up and undo of the agents' hooks. A link is parsed in handleLink() and queued,
 * then handle() decides whether it counts and what it triggers. Sounds come from files that
 * prepareSounds() renders and records, either at start or when a tone is first needed. Outside
 * effects go through the functions in services_, several of which may be empty. Each accepted
 * alert and nearly every hook action ends in changed(), which the pane uses to redraw.
 */
#include "app/tools/agent_alerts/agent_alerts_tool.h"

#include <QAction>
#include <QPointer>

#include "app/prefs/prefs_store.h"
#include "app/shell/app_services.h"
#include "app/shell/link_router.h"
#include "app/sound/sound_engine.h"
#include "app/tools/agent_alerts/agent_alerts_pane.h"
#include "app/tools/agent_alerts/agent_glow.h"
#include "app/tools/ai/ai_mode_tracker.h"
#include "app/tools/ai/menu_target.h"
#include "core/foundation/app_config.h"
#include "core/foundation/atomic_file.h"
#include "core/foundation/log.h"
#include "core/sound/pcm_wav.h"

namespace tocka {

// Built on the first call and never deleted, so the raw pointer held by the menu action stays
// valid until the process ends.
AgentAlertsTool& AgentAlertsTool::shared() {
    static AgentAlertsTool* tool = [] {
        // The values are matched to the fields of Services by position, so their order must follow
        // the declaration. The empty braces leave the sounds folder unset, which selects the
        // default one.
        auto* made = new AgentAlertsTool(Services{
            [](const std::optional<std::string>& file, double volume, double pan, double variation) {
                SoundEngine::shared().play(file, volume, pan, variation);
            },
            [](const std::vector<std::string>& files) { SoundEngine::shared().preload(files); },
            [] { return AppServices::shared().prefsStore().prefs().enabled; },
            []() -> AIModeTracker& { return AIModeTracker::shared(); },
            [](const QColor& color) { AgentGlow::shared().flash(color); },
            [] { return AgentGlow::shared().bandsOnly(); },
            &Clock::system(),
            {},
            LinkSchemeRegistration::desktopHandler(),
        });
        MenuTarget::shared().setAction(MenuTarget::Action::toggleAgentAlerts, [made] {
            made->settings.update([](AgentAlertSettings& s) { s.enabled = !s.enabled; });
        });
        return made;
    }();
    return *tool;
}

std::filesystem::path AgentAlertsTool::defaultSoundsFolder() { return AppConfig::appSupportFolder() / kSoundsFolderName; }

// soundsFolder_ reads services_, not the moved-from parameter, and so depends on services_ being
// declared before it in the class.
AgentAlertsTool::AgentAlertsTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Agent Alerts", "bell.badge",
                 "A sound when Claude Code or Codex finishes or needs you.", ToolCategory::ai}),
      settings(kID, AgentAlertSettings{}, std::move(store)), services_(std::move(services)),
      soundsFolder_(services_.soundsFolder.empty() ? defaultSoundsFolder() : services_.soundsFolder) {
    // The clock is used later without a null check, so a null one is replaced here.
    if (!services_.clock) services_.clock = &Clock::system();
}

// Preparing the tones now spares the first alert the wait for rendering and writing files.
void AgentAlertsTool::start() {
    if (services_.tracker) services_.tracker().start();
    prepareSounds();
}

// The pane gets no parent here, so the caller has to take ownership.
QWidget* AgentAlertsTool::makeSettingsPane() { return new AgentAlertsPane(*this); }

QList<QAction*> AgentAlertsTool::menuItems() {
    return {MenuTarget::shared().makeItem(QString::fromStdString(title()), settings.value().enabled,
                                          MenuTarget::Action::toggleAgentAlerts)};
}

// ----------------------------------------------------------------------------------- links

void AgentAlertsTool::routeLinks(LinkRouter& router, std::function<AgentAlertsTool&()> tool) {
    // One handler serves both registrations, and it calls `tool` only when a link arrives, so
    // wiring the router does not create the tool.
    const LinkRouter::Handler handler = [tool = std::move(tool)](const QString& link) { tool().handleLink(link); };
    router.setHandler(QStringLiteral("agent"), handler);
    router.setFallback(handler);
}

void AgentAlertsTool::handleLinks(const QStringList& links) {
    // The router can go at the end of this call because handleLink() queues accepted alerts on the
    // tool itself.
    LinkRouter router;
    routeLinks(router, [this]() -> AgentAlertsTool& { return *this; });
    router.route(links);
}

void AgentAlertsTool::handleLink(const QString& link) {
    // Needs a name of its own: the view passed to the parser points into these bytes.
    const QByteArray text = link.toUtf8();
    const std::optional<AgentAlert> alert = AgentAlert::parse(std::string_view(text.constData(), std::size_t(text.size())));
    if (!alert) {
        logLine("ignored URL that is not a valid agent alert");
        return;
    }
    QPointer<AgentAlertsTool> self(this);
    // The alert is copied into the call because the local one is gone by the time it runs. Queued
    // calls run in the order they were posted, so a batch keeps its order and the rate limiter
    // sees the alerts one by one.
    QMetaObject::invokeMethod(
        this, [self, a = *alert] {
            if (self) self->handle(a, false);
        },
        Qt::QueuedConnection);
}

// ----------------------------------------------------------------------------------- alerts

void AgentAlertsTool::handle(const AgentAlert& alert, bool test) {
    // One snapshot serves the whole alert, so its switches, volume and glow all come from the same
    // state.
    const AgentAlertSettings s = settings.value();
    if (!test) {
        if (!s.enabled) return;
        if (!s.wants(alert.agent)) return;
        // Comes after the switches, so alerts from a switched-off agent use up none of the
        // allowance. If Claude sends two stop alerts one second apart, the second ends here, with
        // no entry, sound or glow.
        if (!limiter_.allow(alert, services_.clock->uptime())) return;
        // An empty function counts as switched on.
        if (services_.masterEnabled && !services_.masterEnabled()) return;
    }
    // Test alerts are listed too. A sixth entry pushes out the oldest.
    recent_.push_front(RecentEntry{services_.clock->now(), alert});
    while (recent_.size() > std::size_t(kRecentLimit)) recent_.pop_back();
    emit changed();

    // A test never asks the tracker, and without a tracker alerts sound. The glow below is outside
    // this check, so a quiet period silences an alert without hiding it.
    if (test || !services_.tracker || services_.tracker().shouldSound()) {
        if (services_.play) services_.play(soundURL(toneForEvent(alert.event)), s.volume, 0, 0);
    }
    if (s.glow && services_.glow) services_.glow(eventColor(alert.event));
}

void AgentAlertsTool::playTone(AlertTone tone) {
    if (services_.play) services_.play(soundURL(tone), settings.value().volume, 0, 0);
}

// The switch has no default, so compilers can warn when a new event is added; the last return
// covers a value outside the enumerators with the colour of stop.
QColor AgentAlertsTool::eventColor(AgentEvent event) {
    switch (event) {
    case AgentEvent::stop: return QColor::fromRgbF(0.2f, 0.78f, 0.35f);
    case AgentEvent::needsInput: return QColor::fromRgbF(1.0f, 0.62f, 0.04f);
    case AgentEvent::notification: return QColor::fromRgbF(0.04f, 0.52f, 1.0f);
    }
    return QColor::fromRgbF(0.2f, 0.78f, 0.35f);
}

// ----------------------------------------------------------------------------------- tones

void AgentAlertsTool::prepareSounds() {
    // A failure to create the folder is not reported; the writes below then fail and the paths are
    // recorded all the same.
    std::error_code ignored;
    std::filesystem::create_directories(soundsFolder_, ignored);
    for (AlertTone tone : kAllAlertTones) {
        // A recorded tone is not checked again, so later calls are cheap, but a file deleted while
        // the app runs is not made again until the next start.
        if (soundURLs_.contains(tone)) continue;
        const std::filesystem::path file = soundsFolder_ / (std::string(toRaw(tone)) + kSoundFileSuffix);
        std::error_code exists;
        // Looks at the link itself and not its target, so a symbolic link counts as present even
        // when its target is missing, and nothing is written over it.
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, exists))) {
            const std::vector<float> samples = AlertTones::render(tone, kSampleRate);
            if (const std::optional<std::string> bytes = WAVEncoder::encode(samples, kSampleRate)) {
                // A file that cannot be written stays recorded; the engine then plays nothing.
                AtomicFile::write(file, *bytes, 0600);
            }
        }
        soundURLs_[tone] = file.string();
    }
    if (services_.preload) {
        std::vector<std::string> files;
        // Collects every recorded file, including those from earlier calls, not just the ones
        // added now.
        for (const auto& [tone, file] : soundURLs_) files.push_back(file);
        services_.preload(files);
    }
}

// Preparing the files records every tone in kAllAlertTones, so nullopt is left for a value outside
// that list.
std::optional<std::string> AgentAlertsTool::soundURL(AlertTone tone) {
    if (!soundURLs_.contains(tone)) prepareSounds();
    const auto found = soundURLs_.find(tone);
    if (found == soundURLs_.end()) return std::nullopt;
    return found->second;
}

// ----------------------------------------------------------------------------------- hooks

void AgentAlertsTool::setUpHooks(AgentHookInstaller::Target target) {
    // A false result ends the set-up before any hook is installed; changed() is still emitted so
    // the pane shows the current state.
    if (!AgentHookInstaller::offerLinkHandler(target, services_.links)) {
        emit changed();
        return;
    }
    const std::optional<HookBackupRecord> record = AgentHookInstaller::setUp(target, *services_.clock);
    if (!record) {
        emit changed();
        return;
    }
    // The record is kept in the settings so that Undo still has it after a restart.
    settings.update([&](AgentAlertSettings& s) { s.backup(target) = record; });
    emit changed();
}

// Works without a record too, since the pane offers Undo for any hook it finds in place; the
// installer then gets an empty one.
void AgentAlertsTool::undoHooks(AgentHookInstaller::Target target) {
    const std::optional<HookBackupRecord> record = settings.value().backup(target);
    if (!AgentHookInstaller::confirmUndo(target, record)) return;
    // The record is cleared only after a successful undo; after a failure it stays, and Undo is
    // still offered.
    if (AgentHookInstaller::undo(target, record, *services_.clock))
        settings.update([&](AgentAlertSettings& s) { s.backup(target).reset(); });
    emit changed();
}

} // namespace tocka
