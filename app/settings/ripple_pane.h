#pragma once
// The settings page of the click ripple: ripples on or off, the four presets or a look tuned by
// hand, a colour per mouse button, the Recording look while a screen recorder runs, and a test
// ripple at the pointer. Every control writes straight into the preferences; the pane keeps no
// state of its own and shows whatever the preferences hold, also after a change made elsewhere.

#include <optional>
#include <string>

#include <QColor>
#include <QWidget>

#include "app/settings/controls/binding.h"
#include "app/settings/pane_context.h"
#include "core/click/ripple_look.h"

namespace tocka {

class RipplePane : public QWidget {
    Q_OBJECT
public:
    // The release echo of the test ripple follows its ripple after this long.
    static constexpr int kTestEchoDelayMs = 150;

    explicit RipplePane(PaneContext& context, QWidget* parent = nullptr);

    // The preset the stored look matches (colours aside); none for a look of its own. Writing
    // none changes nothing; writing a preset stores its look with the user's colours and shows
    // a test ripple in it.
    Binding<std::optional<RipplePreset>> presetSelection();
    // One colour text of the preferences as a colour: a text that is not a colour reads as the
    // fallback orange (and stays stored as it is); a colour is stored as "#RRGGBB", opacity
    // dropped.
    static Binding<QColor> colorBinding(Binding<std::string> hex);
    // Stores the three brand colours, one change each: left, right, other.
    void resetColours();
    // Draws one ripple for the left button at the pointer with the stored look, and its release
    // echo kTestEchoDelayMs later at the same place when the look has one. Drawn whether or not
    // ripples are on; nothing without screens.
    void showTestRipple();

private:
    PaneContext& context_;
};

} // namespace tocka
