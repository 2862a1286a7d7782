#pragma once
// Focus Timer: a focus countdown with an end chime, synthesized ambience while it runs, daily
// focus totals and a live tray-menu item whose title follows the countdown every second.
//
// The countdown lives in the settings record "tool.focus-timer" as its absolute end date, so a
// running or paused countdown survives a quit or a restart: start() picks it up, finishing one
// whose end passed meanwhile (its last stretch counted up to the end, no chime). The record is
// stored when the phase or the length changes, when totals grow and when a choice changes;
// the one-second ticker stores nothing.
//
// Main thread only; the audio player's two calls only queue work on its own thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <QObject>
#include <QPointer>

#include "app/shell/focus_menu_item.h"
#include "app/tools/focus_timer_starting.h"
#include "app/tools/tocka_tool.h"
#include "app/tools/tool_settings.h"
#include "core/focus/ambient_synth.h"
#include "core/focus/focus_timer_settings.h"
#include "core/foundation/calendar.h"

class QTimer;

namespace tocka {

class FocusAudio;

class FocusTimerTool final : public QObject, public TockaTool, public FocusTimerStarting {
    Q_OBJECT
public:
    static constexpr const char* kID = "focus-timer";
    static constexpr int kTickMilliseconds = 1000;

    struct Services {
        // The player the ambience and the chime go to.
        std::function<FocusAudio&()> audio;
        // Null: the system clock.
        const Clock* clock = nullptr;
        // The user's current calendar; null: CalendarHelper::current().
        std::function<std::shared_ptr<const CalendarHelper>()> calendar;
    };

    // The app's tool; created on first use and kept for the life of the process.
    static FocusTimerTool& shared();

    explicit FocusTimerTool(Services services,
                            std::shared_ptr<DefaultsStore> store = ToolSettingsBase::standardDefaults(),
                            QObject* parent = nullptr);
    ~FocusTimerTool() override;

    // Picks up the stored countdown: finishes one that ended while the app was not running,
    // resumes the ticker and the ambience for one that still runs.
    void start() override;
    QWidget* makeSettingsPane() override;
    // The live item (its title follows the countdown) and a reset or a quick start of the other
    // usual length.
    QList<QAction*> menuItems() override;

    // Start when idle or finished, pause when running, resume when paused.
    void toggle();
    // Back to idle, keeping the length.
    void reset();
    // Closes a running countdown and starts one of `minutes` now.
    void startSession(int minutes) override;
    // Sets the length while idle or finished; refused silently otherwise.
    void selectMinutes(std::int64_t minutes);

    bool isAmbientOn(AmbientKind kind) const;
    void setAmbientOn(AmbientKind kind, bool on);
    // The stored level, or 0.5 when the kind has none.
    double ambientLevel(AmbientKind kind) const;
    void setAmbientLevel(AmbientKind kind, double level);
    // Hands the levels of the kinds switched on to the player while the countdown runs or the
    // pane previews; silence otherwise.
    void syncAudio();

    // The pane's preview switch.
    bool previewing() const { return previewing_; }
    void setPreviewing(bool on);

    // "Focus 24:59 left · Pause", "Focus Paused 24:50 · Resume", "Focus Done · Start Again",
    // "Start Focus (25 min)".
    QString menuTitle() const;
    // The time of the last tick or action.
    Date now() const { return now_; }
    Date currentDate() const;
    std::shared_ptr<const CalendarHelper> calendar() const;
    bool tickerRunning() const;
    // The live item made last, while it exists.
    FocusMenuItem* liveMenuItem() const { return liveMenuItem_.data(); }
    FocusAudio& audio() const { return services_.audio(); }

    // The ticker's step: finishes the countdown when its end is due, retitles the live item.
    void tick();

    ToolSettings<FocusTimerSettings> settings;

signals:
    // Before every change of the settings and after every tick and action: views redraw.
    void changed();

private:
    void startTicker();
    void stopTicker();
    void afterAction(const FocusTimerState& next, const FocusTimerState::Transition& transition);
    void storeTimer(const FocusTimerState& state);
    void record(const FocusTimerState::Transition& transition);
    void retitleLiveItem();

    Services services_;
    Date now_ = 0;
    bool previewing_ = false;
    QTimer* ticker_ = nullptr;
    QPointer<FocusMenuItem> liveMenuItem_;
};

} // namespace tocka
