#pragma once
// The settings page of the haptic pulses: haptics on or off, the gestures that pulse (scroll
// notches thinned to every 1st, 2nd or 4th, clicks, double-clicks and long presses, click
// shortcuts, recording start and stop), whether a force-feedback device was found, a test
// pulse, and whether pulses pause when click sounds are quiet. Every control writes straight
// into the preferences; the device status follows the haptics service's device list while
// the pane is open.

#include <QWidget>

#include "app/settings/pane_context.h"

class QLabel;
class QPushButton;

namespace tocka {

class NoteText;

class HapticsPane : public QWidget {
    Q_OBJECT
public:
    explicit HapticsPane(PaneContext& context, QWidget* parent = nullptr);

    // The status line's texts.
    static QString foundText(const QStringList& devices);
    static QString notFoundText();

private:
    // Shows the devices the haptics service has open now.
    void refreshDevices();

    PaneContext& context_;
    QLabel* statusIcon_ = nullptr;
    NoteText* status_ = nullptr;
    QPushButton* tryIt_ = nullptr;
};

} // namespace tocka
