/*
 * Edits one mode through a draft. The controls for its name, icon and fields read the draft and,
 * on a change, pass a modified copy to setDraft, which replaces the draft, emits draftChanged so
 * the controls reread it, and then saves it with the tool. The hot key takes a separate path: it
 * is read from the tool's settings and written with setHotKey, never through the draft. refresh()
 * handles what the bindings don't cover, such as which controls are visible, and runs on both the
 * draft's and the tool's signals.
 */
#include "app/tools/modes/mode_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/confirmation.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/modes/modes_tool.h"
#include "core/click/ripple_look.h"
#include "core/settings/value_texts.h"
#include "platform/common/qt_text.h"

namespace tocka {

// The symbol is what a mode stores and what the picture is drawn from; the name is only read out
// or shown as a tooltip. The picker is filled in this order, so a row's index there is also its
// index here.
const std::array<ModeEditor::IconChoice, 10>& ModeEditor::iconChoices() {
    static const std::array<IconChoice, 10> choices{{
        {"star", "Star"},
        {"bolt", "Bolt"},
        {"book", "Book"},
        {"paintbrush", "Paintbrush"},
        {"gamecontroller", "Game controller"},
        {"headphones", "Headphones"},
        {"music.note", "Music note"},
        {"cup.and.saucer", "Cup and saucer"},
        {"figure.walk", "Walking figure"},
        {"sparkles", "Sparkles"},
    }};
    return choices;
}

QString ModeEditor::fieldsHeading() { return QStringLiteral("Choose what this mode changes:"); }

QString ModeEditor::activeNoteText() { return QStringLiteral("Changes apply the next time you switch this mode on."); }

// The draft copies mode_, not the parameter, which has been moved from by then. This relies on
// mode_ being declared before draft_ in the class, since members are initialised in that order.
ModeEditor::ModeEditor(ModesTool& tool, FocusMode mode, QWidget* parent)
    : QWidget(parent), tool_(tool), mode_(std::move(mode)), draft_(mode_) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    // 1. Name and icon of the user's own modes.
    if (!draft_.isBuiltIn()) {
        name_ = new QLineEdit(this);
        name_->setPlaceholderText(QStringLiteral("Name"));
        name_->setAccessibleName(QStringLiteral("Name"));
        name_->setMaximumWidth(kNameMaxWidth);
        name_->setText(toQString(draft_.name));
        // textEdited is sent for the user's typing but not for setText, so refresh() can write the
        // field without starting another edit.
        connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
            FocusMode next = draft_;
            next.name = text.toStdString();
            setDraft(std::move(next));
        });

        auto* iconLabel = new QLabel(QStringLiteral("Icon"), this);
        iconLabel->setTextFormat(Qt::PlainText);
        icon_ = new QComboBox(this);
        icon_->setAccessibleName(QStringLiteral("Icon"));
        icon_->setFixedWidth(kIconPickerWidth);
        iconLabel->setBuddy(icon_);
        for (const IconChoice& choice : iconChoices()) {
            // The row's text is empty, so the picker shows pictures alone; the two roles set below
            // supply the name.
            icon_->addItem(SymbolIcon::icon(choice.symbol), QString(), toQString(choice.symbol));
            const int index = icon_->count() - 1;
            icon_->setItemData(index, toQString(choice.name), Qt::AccessibleTextRole);
            icon_->setItemData(index, toQString(choice.name), Qt::ToolTipRole);
        }
        // activated is sent only when the user picks a row, so setCurrentIndex in refresh()
        // doesn't come back here as a change.
        connect(icon_, &QComboBox::activated, this, [this](int index) {
            if (index < 0 || std::size_t(index) >= iconChoices().size()) return;
            FocusMode next = draft_;
            next.symbol = std::string(iconChoices()[std::size_t(index)].symbol);
            setDraft(std::move(next));
        });

        auto* row = new QHBoxLayout;
        row->addWidget(name_, 1);
        row->addSpacing(12);
        row->addWidget(iconLabel);
        row->addWidget(icon_);
        row->addStretch();
        column->addLayout(row);
    }

    // 2.-3. Which fields the mode sets, and to what.
    auto* heading = new NoteText(fieldsHeading(), this);
    column->addWidget(heading);
    for (ModeField field : ModeField::allCases()) {
        Binding<bool> sets;
        sets.get = [this, field] { return draft_.value(field).has_value(); };
        // Switching a field off clears its value, and switching it on starts from the field's
        // default. A volume set to 0.3, switched off and on again, therefore doesn't return to 0.3
        // unless that is the default.
        sets.set = [this, field](const bool& on) {
            FocusMode next = draft_;
            next.setValue(on ? std::optional<ModeValue>(field.defaultValue()) : std::nullopt, field);
            setDraft(std::move(next));
        };
        // The connection's context is the object that asked to observe, so Qt ends it when that
        // object is destroyed.
        sets.observe = [this](QObject* context, std::function<void()> refresh) {
            connect(this, &ModeEditor::draftChanged, context, std::move(refresh));
        };
        auto* toggle = new Toggle(toQString(field.label()), sets, this);
        toggle->setFixedWidth(kFieldSwitchWidth);
        switches_[field] = toggle;
        // Each field gets its control now, even if the mode doesn't set it; refresh() only shows
        // or hides it. Switching a field on thus needs no new widgets.
        QWidget* control = makeControl(field);
        controls_[field] = control;

        auto* row = new QHBoxLayout;
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        row->addWidget(control, 0, Qt::AlignVCenter);
        row->addStretch();
        column->addLayout(row);
    }

    // 4. The hot key, stored with the tool under the mode's id.
    Binding<std::optional<HotKeySpec>> key;
    // Copied into the callbacks, so they keep to the id the editor was made with even if setMode
    // later replaces mode_.
    const std::string modeID = mode_.id;
    key.get = [this, modeID]() -> std::optional<HotKeySpec> {
        // A local copy of the settings, so the iterator found in it stays valid until the key has
        // been copied out.
        const ModesSettings record = tool_.settings.value();
        const auto found = record.hotKeys.find(modeID);
        if (found == record.hotKeys.end()) return std::nullopt;
        return found->second;
    };
    key.set = [this, modeID](const std::optional<HotKeySpec>& spec) { tool_.setHotKey(spec, modeID); };
    key.observe = [this](QObject* context, std::function<void()> refresh) {
        connect(&tool_, &ModesTool::changed, context, std::move(refresh));
    };
    auto* hotKeyLabel = new QLabel(QStringLiteral("Hotkey"), this);
    hotKeyLabel->setTextFormat(Qt::PlainText);
    // As wide as the switches above, so the recorder starts in their controls' column.
    hotKeyLabel->setFixedWidth(kFieldSwitchWidth);
    // A combination the desktop refused shows its reason under the field, which still shows the
    // stored key.
    recorder_ = new HotKeyRecorder(
        key, QStringLiteral("Hotkey"), [this, modeID] { return tool_.hotKeyRefusal(modeID); }, this);
    // The signal carries the id of the hot key it concerns, so results for other hot keys are
    // skipped. Refreshing here shows or clears the refusal reason even when the stored key is
    // unchanged.
    connect(&tool_.hotKeyCenter(), &HotKeyCenter::resultChanged, recorder_, [this, modeID](const QString& id) {
        if (id.toStdString() == ModesTool::hotKeyID(modeID)) recorder_->refresh();
    });
    hotKeyLabel->setBuddy(recorder_->button());
    auto* hotKeyRow = new QHBoxLayout;
    hotKeyRow->addWidget(hotKeyLabel, 0, Qt::AlignTop);
    hotKeyRow->addWidget(recorder_, 0, Qt::AlignTop);
    hotKeyRow->addStretch();
    column->addLayout(hotKeyRow);

    // 5. Reset or delete, and the note while the mode is on.
    auto* actions = new QHBoxLayout;
    // Just one of the two buttons is made; the other pointer stays null, and so does what its
    // accessor returns.
    if (draft_.isBuiltIn()) {
        reset_ = makeTextButton(QStringLiteral("Reset to default"), this);
        connect(reset_, &QPushButton::clicked, this, &ModeEditor::resetToDefault);
        actions->addWidget(reset_, 0, Qt::AlignLeading | Qt::AlignVCenter);
    } else {
        delete_ = makeTextButton(QStringLiteral("Delete mode"), this);
        QPalette destructive = delete_->palette();
        destructive.setColor(QPalette::ButtonText, errorRed());
        delete_->setPalette(destructive);
        connect(delete_, &QPushButton::clicked, this, &ModeEditor::deleteMode);
        actions->addWidget(delete_, 0, Qt::AlignLeading | Qt::AlignVCenter);
    }
    // The note takes the rest of the row at its trailing edge and wraps when the row is narrow.
    activeNote_ = new NoteText(activeNoteText(), this);
    activeNote_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    activeNote_->setAccessibleName(activeNoteText());
    actions->addWidget(activeNote_, 1);
    column->addLayout(actions);

    // Connected only after all the controls exist, because refresh() uses each entry of controls_
    // and the note without checking for null.
    connect(this, &ModeEditor::draftChanged, this, &ModeEditor::refresh);
    connect(&tool_, &ModesTool::changed, this, &ModeEditor::refresh);
    refresh();
}

// Makes the control that fits the field's kind. Each binding reads the draft anew and writes by
// changing a copy of it, so the comparison in setDraft still sees the old value.
QWidget* ModeEditor::makeControl(ModeField field) {
    const auto observe = [this](QObject* context, std::function<void()> refresh) {
        connect(this, &ModeEditor::draftChanged, context, std::move(refresh));
    };
    const QString label = toQString(field.label());
    switch (field.kind()) {
    case ModeField::Kind::level: {
        Binding<double> level;
        level.get = [this, field] {
            // Two things can be absent: the field may not be set, or its value may not be a
            // number. Both end at kLevelFallback, so the hidden slider of an unset field still has
            // a valid position, 0.5.
            const std::optional<ModeValue> value = draft_.value(field);
            const std::optional<double> number = value ? value->asNumber() : std::nullopt;
            return number.value_or(kLevelFallback);
        };
        level.set = [this, field](const double& next) {
            FocusMode changed = draft_;
            changed.setValue(ModeValue::number(next), field);
            setDraft(std::move(changed));
        };
        level.observe = observe;
        // The slider covers 0 to 1 in steps of 0.05, so 20 steps from end to end. The row's own
        // label is empty because the switch beside it names the field; the slider gets that name
        // for assistive tools instead.
        auto* slider = new SliderRow(QString(), level, 0, 1, kLevelStep, percentText, this);
        slider->slider()->setFixedWidth(kSliderWidth);
        slider->slider()->setAccessibleName(label);
        return slider;
    }
    case ModeField::Kind::preset: {
        Binding<std::string> preset;
        preset.get = [this, field] {
            const std::optional<ModeValue> value = draft_.value(field);
            // The text belongs to the local value, so it is copied into the returned string before
            // that value goes away.
            const std::string* text = value ? value->asText() : nullptr;
            return text ? *text : std::string(toRaw(RipplePreset::standard));
        };
        preset.set = [this, field](const std::string& next) {
            FocusMode changed = draft_;
            changed.setValue(ModeValue::text(next), field);
            setDraft(std::move(changed));
        };
        preset.observe = observe;
        // Pairs the title on show with the preset's raw text. Only the raw text is stored, so
        // rewording a title leaves saved modes valid.
        std::vector<Choice<std::string>> choices;
        for (RipplePreset p : kRipplePresetAllCases)
            choices.push_back({toQString(title(p)), std::string(toRaw(p))});
        auto* picker = new ChoicePicker(label, ChoicePicker::Style::popUp, false, this);
        picker->setFixedWidth(kPresetPickerWidth);
        return bindChoices<std::string>(picker, choices, preset);
    }
    case ModeField::Kind::toggle: {
        Binding<bool> flag;
        flag.get = [this, field] {
            const std::optional<ModeValue> value = draft_.value(field);
            // A missing value and one that isn't a boolean both read as On.
            const std::optional<bool> on = value ? value->asBool() : std::nullopt;
            return on.value_or(true);
        };
        flag.set = [this, field](const bool& next) {
            FocusMode changed = draft_;
            changed.setValue(ModeValue::boolean(next), field);
            setDraft(std::move(changed));
        };
        flag.observe = observe;
        auto* picker = new ChoicePicker(label, ChoicePicker::Style::segmented, false, this);
        picker->setFixedWidth(kOnOffPickerWidth);
        return bindChoices<bool>(picker, {{QStringLiteral("On"), true}, {QStringLiteral("Off"), false}}, flag);
    }
    }
    // Reached only if the kind matches none of the cases. An empty widget, not null, keeps the
    // entry in controls_ usable for refresh().
    return new QWidget(this);
}

Toggle* ModeEditor::fieldSwitch(ModeField field) const {
    const auto it = switches_.find(field);
    return it == switches_.end() ? nullptr : it->second;
}

QWidget* ModeEditor::fieldControl(ModeField field) const {
    const auto it = controls_.find(field);
    return it == controls_.end() ? nullptr : it->second;
}

// The way in for every change to the draft after construction. An equal draft is dropped, so
// nothing is emitted or saved for it. The draft is replaced before the signal because the
// listeners read draft_, not an argument.
void ModeEditor::setDraft(FocusMode next) {
    if (next == draft_) return;
    draft_ = std::move(next);
    emit draftChanged();
    tool_.saveMode(draft_);
}

void ModeEditor::refresh() {
    for (ModeField field : ModeField::allCases()) controls_[field]->setVisible(draft_.value(field).has_value());
    // Written only when it differs: setText moves the cursor to the end, which would disturb
    // someone typing in the middle of the name.
    if (name_ && name_->text() != toQString(draft_.name)) name_->setText(toQString(draft_.name));
    if (icon_) {
        // A symbol that isn't among the choices leaves -1, which shows the picker with nothing
        // selected; the draft keeps its symbol until the user picks another.
        int index = -1;
        for (std::size_t i = 0; i < iconChoices().size(); ++i)
            if (iconChoices()[i].symbol == draft_.symbol) index = int(i);
        if (icon_->currentIndex() != index) icon_->setCurrentIndex(index);
    }
    activeNote_->setVisible(tool_.activeID() == mode_.id);
}

void ModeEditor::resetToDefault() {
    tool_.resetMode(mode_.id);
    // Null if the id has no built-in definition; the draft then goes back to mode_, the mode last
    // handed over by the constructor or setMode.
    const FocusMode* builtIn = FocusMode::builtIn(mode_.id);
    setDraft(builtIn ? *builtIn : mode_);
}

void ModeEditor::deleteMode() {
    // On the heap and watched: the window (and this editor) may go while the question runs.
    QPointer<ModeEditor> self(this);
    // Trimmed for the question only. A name of just spaces gives "Delete this mode?", without
    // empty quotation marks.
    const QString name = toQString(draft_.name).trimmed();
    const QString question = name.isEmpty() ? QStringLiteral("Delete this mode?")
                                            : QStringLiteral("Delete the mode \u201C") + name + QStringLiteral("\u201D?");
    QPushButton* confirm = nullptr;
    QPointer<QMessageBox> box = makeConfirmation(
        {QStringLiteral("Delete Mode"), question,
         QStringLiteral("Its settings and its hotkey go with it. This cannot be undone."), QStringLiteral("Delete mode")},
        window(), &confirm);
    // exec() runs its own event loop, so the box and the editor can both be destroyed before it
    // returns. A null box means there is no answer to read, and nothing is deleted.
    box->exec();
    if (!box) return;
    // Read before the box is deleted, as the clicked button has to be asked of the box.
    const bool confirmed = box->clickedButton() == confirm;
    delete box;
    // self is tested first because tool_ and mode_ are members and can't be reached once the
    // editor is gone.
    if (self && confirmed) tool_.deleteMode(mode_);
}

} // namespace tocka
