#pragma once
// The auto-captions settings page. "Captions": the switch for new recordings, what happens and
// what stays on this computer, and while captions are on the speech model's row, the language
// and a tip. "Burned-in captions": burn-in and the style (both usable only while captions are
// on) with a sample of the style. The switch goes through the tool; every other control writes
// the tool's settings record straight away. A stored language without an installed model keeps
// its value and selects no entry.

#include <QWidget>

#include "core/captions/caption_style.h"

namespace tocka {

class AutoCaptionsTool;
class Card;
class ChoicePicker;
class PermissionRow;
class Toggle;
class NoteText;
struct AutoCaptionsSettings;

// A 320 x 90 tile showing "This is how captions will look" in the style, over a grey gradient.
// Hidden from assistive tools (it only illustrates the picker's choice).
class CaptionStyleSample : public QWidget {
    Q_OBJECT
public:
    explicit CaptionStyleSample(CaptionStyle style, QWidget* parent = nullptr);
    void setStyle(CaptionStyle style);
    CaptionStyle style() const { return style_; }
    QSize sizeHint() const override { return {320, 90}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CaptionStyle style_;
};

class AutoCaptionsPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPickerWidth = 360;

    explicit AutoCaptionsPane(AutoCaptionsTool& tool, QWidget* parent = nullptr);

    static QString switchText() { return QStringLiteral("Write captions for new recordings"); }
    static QString sameAsComputerText() { return QStringLiteral("Same as this computer"); }

private:
    void refresh(const AutoCaptionsSettings& current);

    AutoCaptionsTool& tool_;
    Toggle* enabled_ = nullptr;
    PermissionRow* model_ = nullptr;
    ChoicePicker* language_ = nullptr;
    NoteText* tip_ = nullptr;
    Toggle* burnIn_ = nullptr;
    ChoicePicker* style_ = nullptr;
    CaptionStyleSample* sample_ = nullptr;
};

} // namespace tocka
