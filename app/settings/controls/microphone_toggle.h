#pragma once
// "Record my voice (microphone)": the checkbox bound to the preference, and under it, when the
// sound server offers no microphone (no source, or only the monitor of an output), the note
// "No microphone found". The preference stays as the user set it; a recording then simply has no
// voice track. The microphone is asked for when the control is made and at refresh().

#include <functional>

#include <QWidget>

#include "app/settings/controls/binding.h"
#include "platform/ports/availability.h"

namespace tocka {

class NoteText;
class Toggle;

class MicrophoneToggle : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLabel = "Record my voice (microphone)";
    static constexpr const char* kMissing = "No microphone found";

    // `microphone` answers whether there is a microphone to record from; empty: never said missing.
    MicrophoneToggle(Binding<bool> value, std::function<Availability()> microphone, QWidget* parent = nullptr);

    // Asks for the microphone again and shows or hides the note.
    void refresh();

    Toggle* toggle() const { return toggle_; }
    // Whether the note says that no microphone was found.
    bool saysMissing() const;

private:
    std::function<Availability()> microphone_;
    Toggle* toggle_ = nullptr;
    NoteText* note_ = nullptr;
};

} // namespace tocka
