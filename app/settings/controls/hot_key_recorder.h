#pragma once
// HotKeyRecorder: sets or clears one global hot key. A click on its button starts recording
// ("Press keys…"); the next key press holding Ctrl, Alt or Super becomes the new value; Escape
// (whatever is held) or a second click ends recording without a change; keys without one of
// those modifiers are swallowed and recording goes on. While recording, the control grabs the
// keyboard, so a combination another program (or tocka itself) holds as a global hot key still
// reaches it; the grab ends with recording, also when the window is deactivated, hidden or
// closed, so typing meant for another window is never swallowed.
//
// The control registers nothing: the owner of the bound value registers it again when its
// settings change, and hands back the outcome through `refusal`, shown under the row.

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "app/settings/controls/binding.h"
#include "core/prefs/hot_key_spec.h"

class QPushButton;
class QToolButton;

namespace tocka {

class NoteText;

class HotKeyRecorder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumButtonWidth = 120;

    using Refusal = std::function<std::optional<QString>()>;

    // `name` is the accessible name of the record button ("Turn tocka on or off").
    HotKeyRecorder(Binding<std::optional<HotKeySpec>> spec, const QString& name, Refusal refusal = {},
                   QWidget* parent = nullptr);
    ~HotKeyRecorder() override;

    bool recording() const { return recording_; }
    void toggleRecording();
    void startRecording();
    void stopRecording();
    void clear();

    // Shows the bound value and the refusal again (without writing anything).
    void refresh();

    QPushButton* button() const { return button_; }
    QToolButton* clearButton() const { return clear_; }
    NoteText* refusalText() const { return refusalText_; }

    // The key handling of a recording, for an X key code and X modifier state; returns whether
    // recording goes on.
    bool handleKey(std::uint8_t xKeycode, std::uint16_t x11State);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Binding<std::optional<HotKeySpec>> spec_;
    Refusal refusal_;
    QPushButton* button_ = nullptr;
    QToolButton* clear_ = nullptr;
    NoteText* refusalText_ = nullptr;
    QWidget* watchedWindow_ = nullptr;
    bool recording_ = false;
};

} // namespace tocka
