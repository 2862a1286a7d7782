#pragma once
// The desktop pet: a small frameless panel above other windows, never focused, showing the chosen
// companion in the mood its brain computes, with a speech bubble above it. One shared controller
// owns the panel, the brain and the configuration.
//
// Nothing ticks: every change comes from an event. Clicks and scrolls come from the click
// pipeline; the mood's next change by itself arms one single-shot timer; pointer positions come
// from PointerMotion (only while the eyes follow), each turned into the look at once, the view
// drawing at most once per display frame; a pat from the
// panel's own enter and motion events and one 0.8 s timer; the readout is read on show, on clicks
// and scrolls, on preference changes, at midnight, and each second only while recording.
//
// The panel's place is saved as "pet.origin" after show, when a move ends, at hide and at quit.
// A companion square not wholly in a work area at show or when the screens change moves the
// shortest way into one; a drag stays where the user left it unless none of the square is on
// any screen.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "core/click/rhythm_shortcuts.h"
#include "core/foundation/calendar.h"
#include "core/foundation/clock.h"
#include "core/pet/companion.h"
#include "core/pet/pet_brain.h"
#include "app/pet/pet_panel.h"
#include "core/pet/pet_placement.h"
#include "platform/ports/pointer_motion.h"
#include "platform/ports/screens.h"

namespace tocka {

class DefaultsStore;

class Screens;
struct Prefs;

// The pet's configuration, made from the pet preferences.
struct PetConfig {
    Companion companion = Companion::zib;
    bool chatty = false;
    double size = 96; // points: 72, 96 or 128 for small, medium, large
    bool eyesFollow = true;
    bool reacts = true;
    std::optional<TimeInterval> dozeAfter = 120; // none: never dozes
    bool alwaysOnTop = true;

    bool operator==(const PetConfig&) const = default;

    static PetConfig fromPrefs(const Prefs& prefs);
};

class PetWindowController : public QObject {
    Q_OBJECT
public:
    // Pointer rest before a pat, and the hover square's inset as a fraction of the size.
    static constexpr double kPatDelay = 0.8;
    static constexpr double kHoverInset = 0.15;
    // How long a bubble line stays.
    static constexpr int kBubbleMs = 6000;
    // A timer is armed at most this far ahead; a later change re-arms on firing.
    static constexpr double kLongestTimerWait = 6 * 3600;

    struct Services {
        std::shared_ptr<DefaultsStore> defaults;
        Screens& screens;
        PointerMotion& motion;
        const Clock& clock;
        // The live values: streak, today's clicks, recording seconds, press volume, muted.
        std::function<CompanionReadout()> readout;
        // Whether translucent windows work (a compositor runs).
        std::function<bool()> compositor;
        // The calendar of day keys and midnights; none: the current one.
        std::shared_ptr<const CalendarHelper> calendar;
    };

    explicit PetWindowController(Services services, QObject* parent = nullptr);
    ~PetWindowController() override;

    // The one controller: the one the app handed to useForShared, else (a run without the
    // desktop's services) one made on first use over stand-ins.
    static PetWindowController& shared();
    static void useForShared(PetWindowController& pet);

    // Main thread. A press while the program is enabled.
    void handleClick(MouseButton button);
    // Main thread. The ticks of a scroll event that produced some.
    void handleScroll(int ticks);
    void applyConfig(const PetConfig& config);
    void show();
    void hide();
    // Forgets the saved place; an open panel goes back to the default corner (and is saved there).
    void resetPosition();
    // The app's own screen recording runs.
    void setRecording(bool recording);

    // What tests and the pane look at.
    bool shown() const;
    PetPanel* panel() const { return panel_; }
    const PetConfig& config() const { return config_; }
    PetMood mood() const { return mood_; }
    bool recording() const { return recording_; }
    QPointF gaze() const { return gaze_; }
    // Where the eyes are, in points of the desktop, and how far the pointer must be for a full look.
    struct EyePlace {
        PetVector eye;
        double reach = 1;
    };
    const std::optional<std::string>& bubble() const { return bubble_; }
    const CompanionReadout& readout() const { return readout_; }
    const PetBrain& brain() const { return brain_; }
    const QTimer& moodTimer() const { return moodTimer_; }
    const QTimer& midnightTimer() const { return midnightTimer_; }
    const QTimer& recordingTimer() const { return recordingTimer_; }
    const QTimer& patTimer() const { return patTimer_; }
    const QTimer& bubbleTimer() const { return bubbleTimer_; }
    bool listensToPointer() const { return listening_.active(); }
    // The steps the timers run, for tests on a manual clock.
    void moodDue();
    void midnightDue();
    void patDue();
    void bubbleDue();

    // The panel tells: the pointer is over the panel at this point (panel coordinates), or left.
    void pointerOverPanel(std::optional<QPointF> at);
    // The panel tells: it was moved by a drag (the move ended).
    void panelMoved();

private:
    void saveOrigin();
    void placePanel();
    void keepOnScreen(bool onlyWhenOffScreens);
    void updateMood();
    void armMoodTimer();
    void armMidnightTimer();
    void refreshReadout();
    void refreshReadoutSoon();
    void showBubble(CompanionMoment moment, bool forced);
    void setBubble(std::optional<std::string> line);
    void updateListening();
    void pointerMoved(QPointF pixels);
    void updateGaze();
    void updateGist();
    EyePlace eyePlace() const;
    void setGaze(QPointF gaze);
    void screensChanged();
    void pushToPanel();
    std::string todayKey() const;
    std::shared_ptr<const CalendarHelper> calendar() const;
    PetRect screenRectOf(const QRect& r) const;

    Services services_;
    QPointer<PetPanel> panel_;
    PetBrain brain_;
    PetConfig config_;
    PetMood mood_ = PetMood::idle;
    PetMood lastMood_ = PetMood::idle;
    bool recording_ = false;
    QPointF gaze_;
    CompanionReadout readout_;
    std::optional<std::string> bubble_;
    std::int64_t clicksSinceShow_ = 0;
    std::optional<double> hoverSince_;
    bool pettedThisHover_ = false;
    std::optional<QPointF> pointer_; // logical points
    QList<ScreenInfo> pointerScreens_; // the screens, kept while the pointer is listened to
    bool translucent_ = true;
    double lastCompositorCheck_ = -1e9;

    PointerMotion::Listening listening_;
    QTimer moodTimer_;
    QTimer midnightTimer_;
    QTimer recordingTimer_;
    QTimer patTimer_;
    QTimer bubbleTimer_;
    QTimer readoutSoon_;
    QMetaObject::Connection screensConnection_;
};

} // namespace tocka
