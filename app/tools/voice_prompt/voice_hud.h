#pragma once
// The voice prompt's HUD: a small dark panel 80 px above the bottom of the work area under the
// pointer. It shows a microphone and the words so far with the time spoken while the user
// holds the hot key, "Inserting…" once let go, or a short notice. Never focused, clicks pass
// through it, above other windows on every desktop.

#include <QWidget>

#include "app/tools/voice_prompt/voice_prompt_tool.h"

namespace tocka {

class VoiceHUD : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kHeight = 96;
    static constexpr int kAboveBottom = 80;

    explicit VoiceHUD(QWidget* parent = nullptr);

    // Shows the model (placed again when it was hidden), or hides when it is not visible.
    void show(const VoiceHUDModel& model);
    const VoiceHUDModel& model() const { return model_; }
    // The two lines shown, for tests and the accessible name.
    QString firstLine() const;
    QString secondLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    VoiceHUDModel model_;
};

} // namespace tocka
