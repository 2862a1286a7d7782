/*
 * Builds a column of cards whose controls are tied to the preferences store through bindings, so
 * most settings need no further code here. The folder row works by hand: its two buttons change a
 * copy of the preferences and assign it back whole, and the store's prefsAssigned signal leads to
 * refreshFolder, which updates the path and the Reset button. The page keeps a reference to its
 * context and reads the store through it on each folder action, so both must outlive the page.
 */
#include "app/settings/recording_pane.h"

#include <cmath>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/keyboard_privacy_note.h"
#include "app/settings/controls/microphone_toggle.h"
#include "app/settings/controls/slider_row.h"
#include "app/settings/controls/toggle.h"
#include "core/recorder/recording_options.h"
#include "core/settings/value_texts.h"

namespace tocka {

namespace {

// A one-line path that shortens in the middle when it does not fit.
class ElidedPath : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the full path in full_, because the label's own text is the shortened form and could
    // not be widened again. The tooltip and accessible name carry the whole path.
    void setFullText(const QString& text) {
        full_ = text;
        setAccessibleName(text);
        setToolTip(text);
        refit();
    }

protected:
    // The path can be set before the layout has given the label its final width, so it is
    // shortened afresh from full_ on every resize.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refit();
    }
    // The width is fixed rather than taken from the text, so a long path does not ask for a wide
    // window; the height still follows the label.
    QSize minimumSizeHint() const override { return QSize(40, QLabel::minimumSizeHint().height()); }

private:
    // The floor of 40 px leaves some room to shorten into while the label is narrower than that,
    // for example at width 0.
    void refit() { setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(40, width()))); }
    QString full_;
};

} // namespace

// The picker is made without a parent, so the caller has to place it, as the "Auto zoom" card
// does. The binding decides where the choice is stored.
ChoicePicker* RecordingPane::zoomModeRow(const QString& label, Binding<ZoomMode> binding) {
    auto* mode = new ChoicePicker(label, ChoicePicker::Style::popUp, true);
    return bindChoices<ZoomMode>(mode,
                                 {{QStringLiteral("Off"), ZoomMode::off},
                                  {QStringLiteral("Zoom into clicks"), ZoomMode::clicks},
                                  {QStringLiteral("Follow the cursor"), ZoomMode::follow}},
                                 std::move(binding));
}

RecordingPane::RecordingPane(PaneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    PrefsStore& store = *context_.prefs;
    // The default is set during construction, so a replacement has to be assigned afterwards.
    askFolder = [](QWidget* owner) {
        return QFileDialog::getExistingDirectory(owner, QString(), QString(), QFileDialog::ShowDirsOnly);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // Only where the capture cannot run; the cards below stay usable either way.
    const Availability available = context_.screenCapture ? context_.screenCapture() : Availability::yes();
    // A context that has no screenCapture function counts as able to record.
    if (!available.available) {
        unavailableNote_ = QString::fromStdString(RecorderError::unavailableNote(available.reason.toStdString())) +
                           QStringLiteral(" Sounds and ripples work here, and any other screen recorder will capture them.");
        layout->addWidget(new KeyboardPrivacyNote(unavailableNote_, this, "info.circle", QStringLiteral("Information")));
    }

    auto* capture = new Card(QStringLiteral("Capture"), this);
    capture->add(new MicrophoneToggle(bindPrefs(store, &Prefs::recordMicrophone), context_.microphone));
    capture->add(new Toggle(QStringLiteral("Record system audio"), bindPrefs(store, &Prefs::recordSystemAudio)));
    capture->add(new NoteText(
        QStringLiteral("tocka's click sounds are always part of the recording, whichever of these you choose."), capture));
    capture->add(new Toggle(QStringLiteral("3-2-1 countdown before recording"), bindPrefs(store, &Prefs::countdown)));
    capture->add(new Toggle(QStringLiteral("Show the camera bubble"), bindPrefs(store, &Prefs::cameraBubble)));
    auto* fps = new ChoicePicker(QStringLiteral("Frame rate"), ChoicePicker::Style::popUp, true);
    bindChoices<std::int64_t>(fps, {{QStringLiteral("30 fps"), 30}, {QStringLiteral("60 fps"), 60}},
                              bindPrefs(store, &Prefs::recordingFPS));
    capture->add(fps);
    auto* codec = new ChoicePicker(QStringLiteral("Video format"), ChoicePicker::Style::popUp, true);
    bindChoices<VideoCodecChoice>(codec,
                                  {{QStringLiteral("H.264 (most compatible)"), VideoCodecChoice::h264},
                                   {QStringLiteral("HEVC (smaller files)"), VideoCodecChoice::hevc}},
                                  bindPrefs(store, &Prefs::codec));
    capture->add(codec);
    layout->addWidget(capture);

    auto* zoom = new Card(QStringLiteral("Auto zoom"), this);
    zoom->add(zoomModeRow(QStringLiteral("When exporting"), bindPrefs(store, &Prefs::zoomMode)));
    // One decimal in the text matches the 0.1 step, so neighbouring positions never read the same.
    zoom->add(new SliderRow(QStringLiteral("Zoom level"), bindPrefs(store, &Prefs::zoomScale), 1.2, 3.0, 0.1,
                            [](double v) { return ValueTexts::fixedText(v, 1, "×"); }));
    zoom->add(new NoteText(
        QStringLiteral("Zoom is added when you export from the preview window. The original recording is never changed."),
        zoom));
    layout->addWidget(zoom);

    auto* gif = new Card(QStringLiteral("GIF export"), this);
    // The slider works in doubles while the preference is a whole number, so this binding converts
    // both ways and passes observe through unchanged. Fractions are cut off in the stored value
    // and in the text alike: 487.6 is stored as 487 and reads "487 px".
    Binding<double> width;
    Binding<std::int64_t> stored = bindPrefs(store, &Prefs::gifMaxWidth);
    width.get = [stored] { return double(stored.get()); };
    width.set = [stored](const double& v) { stored.set(std::int64_t(std::trunc(v))); };
    width.observe = stored.observe;
    gif->add(new SliderRow(QStringLiteral("Max width"), width, 320, 1600, 40,
                           [](double v) { return ValueTexts::fixedText(std::trunc(v), 0, " px"); }));
    auto* gifFps = new ChoicePicker(QStringLiteral("Frame rate"), ChoicePicker::Style::popUp, true);
    bindChoices<std::int64_t>(gifFps,
                              {{QStringLiteral("10 fps"), 10}, {QStringLiteral("15 fps"), 15},
                               {QStringLiteral("20 fps"), 20}, {QStringLiteral("25 fps"), 25}},
                              bindPrefs(store, &Prefs::gifFPS));
    gif->add(gifFps);
    layout->addWidget(gif);

    auto* save = new Card(QStringLiteral("Save recordings to"), this);
    auto* path = new ElidedPath(save);
    // Folder names may contain characters such as < or &, which must not be read as markup.
    path->setTextFormat(Qt::PlainText);
    // Ignoring the width hint lets the path take the space the buttons leave, and keeps the
    // setText call in refit from changing the width it was fitted to.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folder_ = path;
    auto* choose = new QPushButton(QStringLiteral("Choose…"), save);
    choose->setAccessibleName(QStringLiteral("Choose…"));
    reset_ = new QPushButton(QStringLiteral("Reset"), save);
    reset_->setAccessibleName(QStringLiteral("Reset"));
    connect(choose, &QPushButton::clicked, this, &RecordingPane::chooseFolder);
    connect(reset_, &QPushButton::clicked, this, &RecordingPane::resetFolder);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(path, 1, Qt::AlignVCenter);
    row->addWidget(choose, 0, Qt::AlignVCenter);
    row->addWidget(reset_, 0, Qt::AlignVCenter);
    save->add(row);
    layout->addWidget(save);
    layout->addStretch();

    // chooseFolder and resetFolder do not update the row themselves; they rely on this signal,
    // which also covers assignments made elsewhere.
    connect(&store, &PrefsStore::prefsAssigned, this, [this] { refreshFolder(); });
    refreshFolder();
}

void RecordingPane::refreshFolder() {
    const Prefs prefs = context_.prefs->prefs();
    // The cast holds because the constructor stores only an ElidedPath in folder_. The path comes
    // from recordingFolderURL(), so the row does not depend on a folder having been chosen.
    static_cast<ElidedPath*>(folder_)->setFullText(QString::fromStdString(prefs.recordingFolderURL().string()));
    // An empty recordingFolder is the state resetFolder produces, so there is then nothing to
    // reset.
    reset_->setEnabled(!prefs.recordingFolder.empty());
}

// A missing askFolder is treated like a cancelled dialog: the preferences stay untouched.
void RecordingPane::chooseFolder() {
    const QString chosen = askFolder ? askFolder(window()) : QString();
    if (chosen.isEmpty()) return;
    // Read only after the dialog has closed. Other settings can change while it is open, and a
    // copy taken earlier would overwrite them when it is assigned back whole.
    Prefs prefs = context_.prefs->prefs();
    prefs.recordingFolder = QFileInfo(chosen).absoluteFilePath().toStdString();
    context_.prefs->setPrefs(std::move(prefs));
}

void RecordingPane::resetFolder() {
    Prefs prefs = context_.prefs->prefs();
    prefs.recordingFolder.clear();
    context_.prefs->setPrefs(std::move(prefs));
}

} // namespace tocka
