#pragma once
// The settings page of the desktop companion: on or off, the five companions drawn on cards,
// what the chosen one does, its hints, size, gaze, reactions, doze delay and window level, a
// button that moves it back to its corner, and a live preview that plays every mood. Every
// control writes straight into the preferences; the app controller hands them to the pet.

#include <QWidget>

#include "app/settings/pane_context.h"
#include "core/pet/companion.h"
#include "core/pet/pet_mood.h"
#include "platform/ports/pointer_motion.h"

class QLabel;
class QPushButton;

namespace tocka {

class CompanionView;
class PetWindowController;
class Toggle;
class Card;

// The large preview whose eyes follow the pointer (through PointerMotion, while shown and
// following), measured from its own window.
class PetPreview final : public QWidget {
    Q_OBJECT
public:
    PetPreview(PointerMotion* motion, Screens* screens, const Clock& clock, QWidget* parent = nullptr);

    void setCompanion(Companion companion);
    void setMood(PetMood mood);
    void setFollowCursor(bool follow);
    CompanionView* view() const { return view_; }
    QPointF storedGaze() const { return gaze_; }
    // One step of following: the pointer at `global` (logical points).
    void lookAt(QPointF global);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateListening();

    PointerMotion* motion_;
    Screens* screens_;
    CompanionView* view_;
    Companion companion_ = Companion::zib;
    bool follow_ = true;
    QPointF gaze_;
    PointerMotion::Listening listening_;
};

class PetPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPreviewSize = 120;
    static constexpr int kPreviewFrame = 168;
    static constexpr int kMoodReturnMs = 2400;

    explicit PetPane(PaneContext& context, QWidget* parent = nullptr);

    PetMood previewMood() const { return mood_; }
    PetPreview* preview() const { return preview_; }
    void selectCompanion(Companion companion);
    void playMood(PetMood mood);

private:
    void refresh();
    void setMood(PetMood mood);

    PaneContext& context_;
    PetMood mood_ = PetMood::idle;
    QList<QWidget*> cards_;
    QLabel* heading_ = nullptr;
    QLabel* tagline_ = nullptr;
    QLabel* detail_ = nullptr;
    Toggle* chatty_ = nullptr;
    Card* settingsCard_ = nullptr;
    Toggle* above_ = nullptr;
    QPushButton* moveBack_ = nullptr;
    QLabel* compositorNote_ = nullptr;
    PetPreview* preview_ = nullptr;
};

} // namespace tocka
