/*
 * Builds the new-recording panel and turns its buttons into calls on the recorder. The option
 * switches are bound straight to the preferences, so starting a recording passes only the target.
 * The recorder is reached through a set of callbacks, of which an empty one is skipped. Both start
 * methods first copy what they need out of the view, then close the panel, then call the recorder,
 * because the view may be gone once the panel closes. The display list is a snapshot, renewed when
 * the screens, the preferences or the choice change.
 */
#include "app/recorder/new_recording_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pet/zib_view.h"
#include "app/prefs/prefs_store.h"
#include "app/recorder/recorder_windows.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/keyboard_privacy_note.h"
#include "app/settings/controls/microphone_toggle.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/permissions.h"
#include "app/shell/window_registry.h"

namespace tocka {

namespace {

// Plain text keeps characters such as < literal, and the palette is changed on a copy and set
// back, so the dimmer colour applies to this label.
QLabel* secondaryNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(calloutFont(label->font()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    label->setPalette(palette);
    label->setAccessibleName(text);
    return label;
}

} // namespace

// The callbacks hold the controller by reference, so it must outlive the returned value and every
// copy of it, including those the start methods make.
NewRecordingView::Recorder NewRecordingView::forController(RecorderController& controller) {
    Recorder recorder;
    recorder.idle = [&controller] { return controller.state() == RecorderController::State::idle; };
    recorder.recordArea = [&controller] { controller.recordArea(); };
    recorder.begin = [&controller](const RecorderController::Target& target) { controller.begin(target); };
    recorder.closePanel = [] { WindowManager::shared().close(RecorderWindows::kNewRecordingID); };
    recorder.available = [&controller] { return controller.captureAvailability(); };
    recorder.microphone = [] { return Permissions::microphone(); };
    return recorder;
}

// The screens are kept by reference and must outlive the view; the recorder callbacks are its own.
NewRecordingView::NewRecordingView(PrefsStore& store, Screens& screens, Recorder recorder, QWidget* parent)
    : QWidget(parent), screens_(screens), recorder_(std::move(recorder)) {
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ZibView(PetMood::idle, true, 56, {}, this));
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(QStringLiteral("New recording"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(secondaryNote(QStringLiteral("Click sounds and ripples are recorded as you hear and see them."), this));
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // Asked once as the panel opens: a session without a usable capture keeps it for good.
    const Availability capture = recorder_.available ? recorder_.available() : Availability::yes();
    // Kept as a member because keyPressEvent tests it: disabling the buttons does not stop a
    // Return key handled by the view itself.
    unavailableNote_ = RecorderController::unavailableNote(capture);
    if (!capture.available)
        layout->addWidget(new KeyboardPrivacyNote(unavailableNote_, this, "info.circle", QStringLiteral("Information")));

    auto* options = new Card(std::nullopt, this);
    options->add(new MicrophoneToggle(bindPrefs(store, &Prefs::recordMicrophone), recorder_.microphone, options));
    options->add(new Toggle(QStringLiteral("Record system audio"), bindPrefs(store, &Prefs::recordSystemAudio), options));
    options->add(new Toggle(QStringLiteral("Camera bubble"), bindPrefs(store, &Prefs::cameraBubble), options));
    options->add(new Toggle(QStringLiteral("3-2-1 countdown"), bindPrefs(store, &Prefs::countdown), options));
    layout->addWidget(options);

    displayPicker_ = new ChoicePicker(QStringLiteral("Display"), ChoicePicker::Style::popUp, true, this);
    // The one place that changes the chosen index. A screen going away leaves it as it was, so the
    // same position is selected again if the list grows back.
    connect(displayPicker_, &ChoicePicker::chosen, this, [this](int index) {
        screenIndex_ = index;
        refreshDisplays();
    });
    layout->addWidget(displayPicker_);

    layout->addWidget(secondaryNote(QStringLiteral("Stop from the tray icon, or with a click shortcut."), this));

    auto* buttons = new QHBoxLayout;
    auto* area = new QPushButton(QStringLiteral("Record an Area…"), this);
    area->setAccessibleName(QStringLiteral("Record an Area…"));
    // In a dialog an auto-default button becomes the default one when it gets the focus; turning
    // that off leaves the role with the full-screen button.
    area->setAutoDefault(false);
    connect(area, &QPushButton::clicked, this, &NewRecordingView::startAreaRecording);
    buttons->addWidget(area);
    buttons->addStretch(1);
    auto* full = new QPushButton(QStringLiteral("Record Full Screen"), this);
    full->setAccessibleName(QStringLiteral("Record Full Screen"));
    full->setDefault(true);
    full->setAutoDefault(true);
    connect(full, &QPushButton::clicked, this, &NewRecordingView::startFullScreenRecording);
    buttons->addWidget(full);
    // The options stay editable; nothing can start.
    area->setEnabled(capture.available);
    full->setEnabled(capture.available);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // The display list is read afresh whenever the panel redraws: a change of screens or of
    // the preferences.
    connect(&screens_, &Screens::changed, this, &NewRecordingView::refreshDisplays);
    connect(&store, &PrefsStore::prefsAssigned, this, &NewRecordingView::refreshDisplays);
    // The signals report later changes only, so the first fill is done by hand. The picker must
    // exist by now, as refreshDisplays uses it without a check.
    refreshDisplays();
}

void NewRecordingView::refreshDisplays() {
    // The list is kept so that a start uses the screens the user was shown, not a newer order.
    displays_ = screens_.screens();
    QStringList names;
    for (const ScreenInfo& screen : displays_) names << screen.name;
    displayPicker_->setChoices(names);
    // With index 1 and two screens the second is selected; when one is left, 1 is out of range and
    // the picker gets -1 for no selection.
    displayPicker_->setSelectedIndex(screenIndex_ < displays_.size() ? screenIndex_ : -1);
    displayPicker_->setVisible(displays_.size() >= 2);
}

void NewRecordingView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // Accepted even when nothing can be recorded, so the key does not travel on to the parent.
        event->accept();
        if (unavailableNote_.isEmpty()) startFullScreenRecording();
        return;
    }
    QWidget::keyPressEvent(event);
}

void NewRecordingView::startAreaRecording() {
    // A copy: closing the panel may release this view.
    Recorder recorder = recorder_;
    // From here on only the local copy is used; a member read after this call could touch a
    // deleted view.
    if (recorder.closePanel) recorder.closePanel();
    if (recorder.recordArea) recorder.recordArea();
}

void NewRecordingView::startFullScreenRecording() {
    // Read before the panel closes: closing releases this view.
    const QList<ScreenInfo> displays = displays_;
    const int index = screenIndex_;
    Recorder recorder = recorder_;
    // This refers to the screens object itself, not to the view's member, so it stays valid after
    // the view goes.
    Screens& screens = screens_;
    if (recorder.closePanel) recorder.closePanel();
    std::optional<ScreenInfo> display;
    // Index 1 of two displays takes the second. If the list had shrunk to one, the index no longer
    // fits and the screens are asked again, now, for their first.
    if (index >= 0 && index < displays.size())
        display = displays[index];
    else if (const QList<ScreenInfo> now = screens.screens(); !now.isEmpty())
        display = now.first(); // the primary screen
    // Tested after the panel has closed, so the panel goes away even when a recording is already
    // under way and nothing new starts.
    if (recorder.idle && !recorder.idle()) return;
    // With no screen at all, neither the kept list nor the fresh one gives a display.
    if (!display) return;
    // The empty second field means no area, so the whole display is recorded.
    if (recorder.begin) recorder.begin(RecorderController::Target{*display, std::nullopt});
}

} // namespace tocka
