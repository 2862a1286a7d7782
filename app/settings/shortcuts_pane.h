#pragma once
// The "Click Shortcuts" settings page: the stored click shortcuts (a rhythm of presses of one
// mouse button bound to an action), each of which can be switched off, given another action or
// removed, and a recorder: the user picks an action and clicks the wanted rhythm on a pad.
//
// Recording: every press on the pad is a tap, timed by the clock's uptime. All taps of one
// recording share a button; a press of another button starts the recording afresh. The recording
// ends 1.1 s after its last tap (a single-shot timer the next tap restarts) and becomes a
// shortcut of that button, the number of taps and a window derived from how long they took
// (RhythmShortcut::suggestedWindow). Refused, with the reason on the pad and nothing stored:
// a single tap, a rhythm whose button and count an existing shortcut already uses (switched on
// or off), and a rhythm of more presses than the click detector keeps, which could never fire.
//
// Every change goes straight into the preferences as one assignment; there is nothing to apply.
// Main thread only.

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "app/settings/pane_context.h"
#include "core/click/rhythm_shortcuts.h"

class QLabel;
class QVBoxLayout;

namespace tocka {

class Clock;

// The pad the rhythm is clicked on: a rounded, faintly tinted box that reports every button
// press (left, right, any other button as `other`), never releases, drags or scrolls, and shows
// a centred clicking-pointer symbol over a text. The text is also its accessible name.
class RhythmPad : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 96;
    static constexpr int kRadius = 10;
    static constexpr double kFillOpacity = 0.06;
    static constexpr double kBorderOpacity = 0.15;
    static constexpr int kInset = 8;
    static constexpr int kSpacing = 4;

    explicit RhythmPad(QWidget* parent = nullptr);

    // Called with the button of every press; nothing happens while unset.
    std::function<void(MouseButton)> onTap;

    void setText(const QString& text);
    QString text() const { return text_; }

    // The button a Qt mouse button stands for.
    static MouseButton buttonOf(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a quick pair arrives as a double-click: a press all the same.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QString text_;
    // Taken once, when the pad is made.
    QColor fill_;
    QColor border_;
};

class ShortcutsPane : public QWidget {
    Q_OBJECT
public:
    // Time from the last tap to the end of a recording.
    static constexpr int kFinishDelayMs = 1100;
    // Widening of the recorded span into the shortcut's window.
    static constexpr double kWindowFactor = 1.35;
    static constexpr int kActionPickerWidth = 220;

    struct Tap {
        MouseButton button = MouseButton::left;
        double time = 0; // the clock's uptime, seconds
    };

    explicit ShortcutsPane(PaneContext& context, QWidget* parent = nullptr);

    // A press of `button` on the pad.
    void recordTap(MouseButton button);
    // The end of a recording: stores the shortcut or says why not (in the hint).
    void finishRecording();
    // Removes every shortcut with this id, keeping the order of the others.
    void removeShortcut(const std::string& id);

    // The hint, the one-click notice, the duplicate notice and the others.
    static QString startHint();
    static QString oneClickHint();
    static QString duplicateHint(MouseButton button, std::int64_t count);
    static QString tooLongHint(std::int64_t count);
    static QString savedHint(const RhythmShortcut& shortcut);
    static QString accidentWarning();
    // What the pad says while taps are collected: "3 right clicks…".
    static QString tapCountText(MouseButton button, std::size_t count);

    ShortcutAction draftAction() const { return draftAction_; }
    const std::vector<Tap>& taps() const { return taps_; }
    QString hint() const { return hint_; }
    bool finishPending() const { return finishWork_.isActive(); }
    RhythmPad* pad() const { return pad_; }

private:
    Clock& clock() const;
    void showPadText();
    void refreshRows();
    void rebuildRows();

    PaneContext& context_;
    ShortcutAction draftAction_ = ShortcutAction::toggleTocka;
    std::function<void()> refreshDraftPicker_;
    std::vector<Tap> taps_;
    QTimer finishWork_;
    QString hint_;

    RhythmPad* pad_ = nullptr;
    QLabel* emptyText_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    // What the rows show of each shortcut (id and summary); rows are rebuilt when this changes,
    // their controls follow the other fields themselves.
    std::vector<std::pair<std::string, std::string>> shownRows_;
};

} // namespace tocka
