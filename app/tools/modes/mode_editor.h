#pragma once
// The editor of one mode, shown in the mode's open row of the modes pane. It works on a draft
// of the mode and hands the whole draft to the tool after every change, so what the user sets
// is stored at once; the preferences are not touched (a mode's values take effect the next time
// it is switched on, which the editor says while the mode is on).
//
// Top to bottom: for the user's own modes, the name and the icon; "Choose what this mode
// changes:" and a row per field, each a switch (the mode sets the field or leaves it alone) and,
// while on, the field's control (a volume slider in steps of 5 %, the ripple preset pop-up, or
// On/Off); the mode's hot key; and "Reset to default" for a built-in mode or "Delete mode" for
// the user's own.
//
// The draft is made from the stored mode when the editor is made (the row opens) and lives as
// long as it; later redraws of the pane hand over the stored mode without replacing the draft.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <QString>
#include <QWidget>

#include "core/modes/focus_mode.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tocka {

class HotKeyRecorder;
class ModesTool;
class NoteText;
class Toggle;

class ModeEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 8;
    static constexpr int kNameMaxWidth = 180;
    static constexpr int kIconPickerWidth = 110;
    static constexpr int kFieldSwitchWidth = 150;
    static constexpr int kSliderWidth = 160;
    static constexpr int kPresetPickerWidth = 140;
    static constexpr int kOnOffPickerWidth = 110;
    // A volume is stored in steps of this size.
    static constexpr double kLevelStep = 0.05;
    // What a volume slider shows when the stored value is not a number.
    static constexpr double kLevelFallback = 0.5;

    struct IconChoice {
        std::string_view symbol;
        std::string_view name; // what assistive tools read for the picture
    };
    // The icons a custom mode can have, in picker order.
    static const std::array<IconChoice, 10>& iconChoices();

    static QString fieldsHeading();
    static QString activeNoteText();

    ModeEditor(ModesTool& tool, FocusMode mode, QWidget* parent = nullptr);

    const FocusMode& draft() const { return draft_; }
    const FocusMode& mode() const { return mode_; }
    // The stored mode as the pane has it now; the draft stays.
    void setMode(const FocusMode& mode) { mode_ = mode; }

    // Built from the draft's kind: the name and icon exist only for a custom mode, "Reset to
    // default" only for a built-in, "Delete mode" only for a custom mode.
    QLineEdit* nameField() const { return name_; }
    QComboBox* iconPicker() const { return icon_; }
    Toggle* fieldSwitch(ModeField field) const;
    // The field's control; shown only while the draft sets the field.
    QWidget* fieldControl(ModeField field) const;
    HotKeyRecorder* hotKeyRecorder() const { return recorder_; }
    QPushButton* resetButton() const { return reset_; }
    QPushButton* deleteButton() const { return delete_; }
    NoteText* activeNote() const { return activeNote_; }

    // Reset to default: drops the user's copy and shows the built-in definition.
    void resetToDefault();
    void deleteMode();

signals:
    // The draft changed; the controls refresh on it.
    void draftChanged();

private:
    void setDraft(FocusMode next);
    void refresh();
    QWidget* makeControl(ModeField field);

    ModesTool& tool_;
    FocusMode mode_;
    FocusMode draft_;
    QLineEdit* name_ = nullptr;
    QComboBox* icon_ = nullptr;
    std::map<ModeField::Case, Toggle*> switches_;
    std::map<ModeField::Case, QWidget*> controls_;
    HotKeyRecorder* recorder_ = nullptr;
    QPushButton* reset_ = nullptr;
    QPushButton* delete_ = nullptr;
    NoteText* activeNote_ = nullptr;
};

} // namespace tocka
