/*
 * Runs the focus countdown for the settings page and the tray menu. The stored settings hold the
 * truth: an action copies the timer state out of them, lets the state make its transition, and
 * hands both to afterAction(), which stores the state, credits the focused time and brings ticker,
 * sound, menu title and listeners into line. The ticker makes the same kind of step at intervals,
 * but stores just the finish. syncAudio() derives the ambience from the settings and the preview
 * flag, so it must run after those have changed. start() picks up a countdown left in the
 * settings; the constructor does not.
 */
#include "app/tools/focus_timer/focus_timer_tool.h"

#include <algorithm>
#include <cmath>

#include <QTimer>

#include "app/settings/controls/symbol_icon.h"
#include "app/shell/focus_menu_item.h"
#include "app/tools/focus_timer/focus_audio.h"
#include "app/tools/focus_timer/focus_timer_pane.h"
#include "core/foundation/log.h"

namespace tocka {

// Created on first use and never deleted, so its destructor does not run at exit. The player is
// passed as a function, so creating the tool does not yet create the player.
FocusTimerTool& FocusTimerTool::shared() {
    static FocusTimerTool* tool = new FocusTimerTool(Services{[]() -> FocusAudio& { return FocusAudio::shared(); }});
    return *tool;
}

// A change to the settings from anywhere is passed on as changed, so listeners need to watch just
// this one signal.
FocusTimerTool::FocusTimerTool(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent),
      TockaTool({kID, "Focus Timer", "timer", "A focus countdown with a gentle chime and synthesized ambient sound.",
                 ToolCategory::focus}),
      settings(kID, FocusTimerSettings{}, std::move(store)), services_(std::move(services)) {
    now_ = currentDate();
    connect(&settings, &ToolSettingsBase::willChange, this, &FocusTimerTool::changed);
}

FocusTimerTool::~FocusTimerTool() = default;

Date FocusTimerTool::currentDate() const { return (services_.clock ? *services_.clock : Clock::system()).now(); }

// Falls back to the current calendar both when no calendar function was given and when that
// function returns null. The shared pointer keeps the calendar alive while the caller uses it.
std::shared_ptr<const CalendarHelper> FocusTimerTool::calendar() const {
    if (services_.calendar)
        if (auto calendar = services_.calendar()) return calendar;
    return CalendarHelper::current();
}

void FocusTimerTool::start() {
    const Date date = currentDate();
    now_ = date;
    const FocusTimerState stored = settings.value().timer;
    // A hand-edited countdown is brought back within its length before anything counts it.
    FocusTimerState state = stored.repaired(date);
    if (!(state == stored)) {
        logLine("the stored focus countdown was out of range and has been put right");
        storeTimer(state);
    }
    // A countdown can have run out while no ticker was there to see it. Its focused time is
    // credited here directly and not through record(), so no chime rings for an end that has
    // already passed.
    const FocusTimerState::Transition transition = state.tick(date);
    if (transition.finished) {
        storeTimer(state);
        if (transition.focused) {
            const std::shared_ptr<const CalendarHelper> cal = calendar();
            settings.update([&](FocusTimerSettings& s) {
                s.totals.add(*transition.focused, *cal);
            });
        }
    }
    // After a finish the state is no longer running, so neither the ticker nor the ambience
    // starts.
    if (state.isRunning()) {
        startTicker();
        syncAudio();
    }
}

// Replaces just the timer within the current settings, so totals and ambience choices stay as they
// are.
void FocusTimerTool::storeTimer(const FocusTimerState& state) {
    settings.update([&](FocusTimerSettings& s) { s.timer = state; });
}

// The pointer doubles as the running flag: a second call finds it set and does not add another
// timer.
void FocusTimerTool::startTicker() {
    if (ticker_) return;
    ticker_ = new QTimer(this);
    ticker_->setInterval(kTickMilliseconds);
    // A coarse timer may fire a few percent early or late. That does not add up, because the time
    // left is worked out from the clock and not from the number of ticks.
    ticker_->setTimerType(Qt::CoarseTimer);
    connect(ticker_, &QTimer::timeout, this, &FocusTimerTool::tick);
    ticker_->start();
}

void FocusTimerTool::stopTicker() {
    if (!ticker_) return;
    ticker_->stop();
    // tick() calls this from within the timer's own timeout signal, so the timer must not be
    // deleted on the spot. Clearing the pointer at once lets startTicker() make a new one.
    ticker_->deleteLater();
    ticker_ = nullptr;
}

bool FocusTimerTool::tickerRunning() const { return ticker_ != nullptr; }

// Works on a copy of the stored state and drops it unless the countdown has finished, so an
// ordinary tick writes no settings. changed is emitted all the same, as the time left has moved
// on.
void FocusTimerTool::tick() {
    FocusTimerState state = settings.value().timer;
    const Date date = currentDate();
    const FocusTimerState::Transition transition = state.tick(date);
    now_ = date;
    if (transition.finished) {
        storeTimer(state);
        record(transition);
        stopTicker();
        syncAudio();
    }
    retitleLiveItem();
    emit changed();
}

// The shared end of toggle(), reset() and startSession(). Storing comes first because syncAudio()
// and menuTitle() read the state back from the settings; run earlier, they would still follow the
// old phase.
void FocusTimerTool::afterAction(const FocusTimerState& next, const FocusTimerState::Transition& transition) {
    storeTimer(next);
    record(transition);
    now_ = currentDate();
    if (next.isRunning())
        startTicker();
    else
        stopTicker();
    syncAudio();
    retitleLiveItem();
    emit changed();
}

void FocusTimerTool::toggle() {
    FocusTimerState state = settings.value().timer;
    const FocusTimerState::Transition transition = state.toggle(currentDate());
    afterAction(state, transition);
}

void FocusTimerTool::reset() {
    FocusTimerState state = settings.value().timer;
    const FocusTimerState::Transition transition = state.reset(currentDate());
    afterAction(state, transition);
}

// Replaces whatever is under way by a new countdown; 50 minutes become 3000 s. The transition
// passed on combines two steps: the focused time from the reset, so the interrupted stretch is
// still credited, and the finished flag from the start.
void FocusTimerTool::startSession(int minutes) {
    FocusTimerState state = settings.value().timer;
    const Date date = currentDate();
    FocusTimerState::Transition transition = state.reset(date);
    state.setDuration(double(minutes) * 60);
    transition.finished = state.start(date).finished;
    afterAction(state, transition);
}

// When setDuration() returns false, nothing is written. The remembered custom length is not
// touched here; the page stores that itself.
void FocusTimerTool::selectMinutes(std::int64_t minutes) {
    FocusTimerState state = settings.value().timer;
    // In floating point: a hand-edited count of minutes cannot overflow; the state limits it.
    if (state.setDuration(double(minutes) * 60)) storeTimer(state);
}

// Stretches under one second are dropped: 0.4 s adds nothing, 1 s counts. Crediting time and
// ringing are separate decisions, so a transition that brings focused time without a finish is
// credited silently.
void FocusTimerTool::record(const FocusTimerState::Transition& transition) {
    if (transition.focused && transition.focused->duration() >= 1) {
        const std::shared_ptr<const CalendarHelper> cal = calendar();
        settings.update([&](FocusTimerSettings& s) { s.totals.add(*transition.focused, *cal); });
    }
    if (transition.finished) {
        const FocusTimerSettings current = settings.value();
        if (current.chime) audio().playChime(current.chimeVolume);
    }
}

// Builds the complete set of levels each time. A kind left out of the map is silent for the
// player, so the empty map of a stopped timer without preview turns everything off. Calling it
// again with nothing changed asks for the same levels.
void FocusTimerTool::syncAudio() {
    const FocusTimerSettings current = settings.value();
    std::map<AmbientKind, double> levels;
    if (current.timer.isRunning() || previewing_) {
        for (AmbientKind kind : kAmbientKindAllCases) {
            const std::string raw(toRaw(kind));
            if (std::find(current.ambientsOn.begin(), current.ambientsOn.end(), raw) == current.ambientsOn.end())
                continue;
            const auto it = current.ambients.find(raw);
            // A kind without a stored level plays at 0.5, the same default as in ambientLevel(),
            // so the slider shows what is heard.
            levels[kind] = it == current.ambients.end() ? 0.5 : it->second;
        }
    }
    audio().setLevels(levels);
}

// Does not touch the sound; the caller has to follow it with syncAudio().
void FocusTimerTool::setPreviewing(bool on) {
    if (previewing_ == on) return;
    previewing_ = on;
    emit changed();
}

bool FocusTimerTool::isAmbientOn(AmbientKind kind) const {
    const std::string raw(toRaw(kind));
    const FocusTimerSettings current = settings.value();
    return std::find(current.ambientsOn.begin(), current.ambientsOn.end(), raw) != current.ambientsOn.end();
}

// Erasing before adding keeps a kind in the list at most once, even when it is switched on twice.
// The sound is synced after both updates, so it does not drop out in between.
void FocusTimerTool::setAmbientOn(AmbientKind kind, bool on) {
    const std::string raw(toRaw(kind));
    settings.update([&](FocusTimerSettings& s) { std::erase(s.ambientsOn, raw); });
    if (on) settings.update([&](FocusTimerSettings& s) { s.ambientsOn.push_back(raw); });
    syncAudio();
}

double FocusTimerTool::ambientLevel(AmbientKind kind) const {
    const FocusTimerSettings current = settings.value();
    const auto it = current.ambients.find(std::string(toRaw(kind)));
    return it == current.ambients.end() ? 0.5 : it->second;
}

void FocusTimerTool::setAmbientLevel(AmbientKind kind, double level) {
    settings.update([&](FocusTimerSettings& s) { s.ambients[std::string(toRaw(kind))] = level; });
    syncAudio();
}

QString FocusTimerTool::menuTitle() const {
    const FocusTimerState timer = settings.value().timer;
    const QString clock = QString::fromStdString(FocusFormat::clock(timer.remaining(currentDate())));
    switch (timer.phase) {
    case FocusTimerState::Phase::running: return QStringLiteral("Focus ") + clock + QStringLiteral(" left \u00B7 Pause");
    case FocusTimerState::Phase::paused: return QStringLiteral("Focus Paused ") + clock + QStringLiteral(" \u00B7 Resume");
    case FocusTimerState::Phase::finished: return QStringLiteral("Focus Done \u00B7 Start Again");
    case FocusTimerState::Phase::idle: break;
    }
    // The clamp comes before the conversion, because a double too large for the integer type has
    // no defined result. The division is cut to whole minutes: 1530 s shows as 25.
    const auto minutes = static_cast<long long>(std::clamp(timer.duration, 0.0, 1e9) / 60);
    return QStringLiteral("Start Focus (%1 min)").arg(minutes);
}

void FocusTimerTool::retitleLiveItem() {
    if (liveMenuItem_) liveMenuItem_->setText(menuTitle());
}

// The page is created without a parent, so the caller has to take ownership of it.
QWidget* FocusTimerTool::makeSettingsPane() { return new FocusTimerPane(*this); }

// Makes new items at each call, and liveMenuItem_ moves to the newest, the one whose title follows
// the countdown. The handlers hold the tool through a QPointer, so an item that outlives it does
// nothing.
QList<QAction*> FocusTimerTool::menuItems() {
    const FocusTimerState timer = settings.value().timer;
    QPointer<FocusTimerTool> self(this);

    auto* live = new FocusMenuItem(menuTitle());
    live->setIcon(SymbolIcon::icon(timer.isRunning() ? "pause.circle" : "timer"));
    live->handler = [self] {
        if (!self) return;
        // The phase is read at the click, not when the menu was built, since the countdown may
        // have finished while the menu was open.
        if (self->settings.value().timer.phase == FocusTimerState::Phase::finished) self->reset();
        self->toggle();
    };
    liveMenuItem_ = live;

    FocusMenuItem* second = nullptr;
    if (timer.phase == FocusTimerState::Phase::running || timer.phase == FocusTimerState::Phase::paused) {
        second = new FocusMenuItem(QStringLiteral("Reset Focus Timer"));
        second->handler = [self] {
            if (self) self->reset();
        };
    } else {
        // Offers the other usual length: a duration of 1500 s is 25 minutes, so this becomes 50.
        // Any other duration, such as 3000 s or 2700 s, gives 25.
        const int other = static_cast<long long>(std::clamp(timer.duration, 0.0, 1e9) / 60) == 25 ? 50 : 25;
        second = new FocusMenuItem(QStringLiteral("Start Focus (%1 min)").arg(other));
        second->handler = [self, other] {
            if (self) self->startSession(other);
        };
    }
    return {live, second};
}

} // namespace tocka
