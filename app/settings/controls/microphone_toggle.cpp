/*
 * Stacks a bound checkbox over a warning note and shows the note when the microphone function
 * reports none. The bound value is passed straight to the checkbox; refresh() touches only the
 * note and the checkbox's description.
 */
#include "app/settings/controls/microphone_toggle.h"

#include <QStyle>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/toggle.h"

namespace tocka {

MicrophoneToggle::MicrophoneToggle(Binding<bool> value, std::function<Availability()> microphone, QWidget* parent)
    : QWidget(parent), microphone_(std::move(microphone)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    toggle_ = new Toggle(QString::fromUtf8(kLabel), std::move(value), this);
    layout->addWidget(toggle_);
    note_ = new NoteText(QString::fromUtf8(kMissing), this, NoteText::Tone::warning);
    note_->setAccessibleName(QString::fromUtf8(kMissing));
    // Lined up with the checkbox's text, not its box.
    const int indent = toggle_->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, toggle_) +
                       toggle_->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, toggle_);
    note_->setContentsMargins(indent, 0, 0, 0);
    layout->addWidget(note_);
    refresh();
}

void MicrophoneToggle::refresh() {
    // An empty function short-circuits to "not missing", so it is never called.
    const bool missing = microphone_ && !microphone_().available;
    note_->setVisible(missing);
    // Read out with the checkbox, too, for whoever does not see the note.
    toggle_->setAccessibleDescription(missing ? QString::fromUtf8(kMissing) : QString());
}

// isHidden() reads the note's own flag; isVisible() would also be false whenever the window is not
// on screen.
bool MicrophoneToggle::saysMissing() const { return !note_->isHidden(); }

} // namespace tocka
