#include "app/settings/haptics_pane.h"

#include <cstdint>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/click/trackpad_haptics.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/toggle.h"

namespace tocka {

namespace {

constexpr int kThinningWidth = 150;
constexpr int kStatusIconSize = 16;

} // namespace

QString HapticsPane::foundText(const QStringList& devices) {
    return QStringLiteral("Found: ") + devices.join(QStringLiteral(", "));
}

QString HapticsPane::notFoundText() {
    return QStringLiteral(
        "No force-feedback device found. Haptics need a touchpad, mouse or other input device that can vibrate, "
        "and permission to use it.");
}

HapticsPane::HapticsPane(PaneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    PrefsStore& store = *context_.prefs;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // On or off, the device status and a test pulse.
    auto* mainCard = new Card(std::nullopt, this);
    mainCard->add(new Toggle(QStringLiteral("Haptic feedback on the trackpad"), bindPrefs(store, &Prefs::hapticsEnabled)));
    mainCard->add(new NoteText(QStringLiteral(
        "tocka pulses your force-feedback touchpad or mouse so you can feel your scrolls and clicks, alongside the "
        "sounds. You feel it while your hand rests on the device.")));
    statusIcon_ = new QLabel(mainCard);
    statusIcon_->setFixedSize(kStatusIconSize, kStatusIconSize);
    statusIcon_->setAlignment(Qt::AlignCenter);
    status_ = new NoteText(QString(), mainCard);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    statusRow->addWidget(statusIcon_, 0, Qt::AlignTop);
    statusRow->addWidget(status_, 1);
    mainCard->add(statusRow);
    tryIt_ = new QPushButton(QStringLiteral("Try it"), mainCard);
    tryIt_->setAccessibleName(QStringLiteral("Try it"));
    connect(tryIt_, &QPushButton::clicked, this, [this] {
        if (context_.haptics) context_.haptics->testPulse();
    });
    mainCard->addRow({tryIt_}, 1);
    layout->addWidget(mainCard);

    // The gestures that pulse.
    auto* feelCard = new Card(QStringLiteral("Feel it on"), this);
    auto* scroll = new Toggle(QStringLiteral("Scroll notches"), bindPrefs(store, &Prefs::hapticsScroll));
    auto* thinning = new ChoicePicker(QStringLiteral("Scroll notches to pulse"), ChoicePicker::Style::popUp, false);
    bindChoices<std::int64_t>(thinning,
                              std::vector<Choice<std::int64_t>>{{QStringLiteral("Every notch"), 1},
                                                                {QStringLiteral("Every 2nd"), 2},
                                                                {QStringLiteral("Every 4th"), 4}},
                              bindPrefs(store, &Prefs::hapticsScrollEvery));
    thinning->setFixedWidth(kThinningWidth);
    // The pop-up right after the switch it thins, not adrift at the far edge.
    feelCard->addRow({scroll, thinning}, 2);
    feelCard->add(new Toggle(QStringLiteral("Clicks and taps"), bindPrefs(store, &Prefs::hapticsClicks)));
    feelCard->add(new NoteText(QStringLiteral(
        "Best with tap-to-click, where a tap otherwise has no feel. A physical press already clicks, so with this on "
        "it gets a second, crisper tap.")));
    feelCard->add(
        new Toggle(QStringLiteral("Double-clicks and long presses"), bindPrefs(store, &Prefs::hapticsFlourishes)));
    feelCard->add(new Toggle(QStringLiteral("Click shortcuts (a double tap when one is recognised)"),
                             bindPrefs(store, &Prefs::hapticsShortcuts)));
    feelCard->add(
        new Toggle(QStringLiteral("Starting and stopping a recording"), bindPrefs(store, &Prefs::hapticsRecording)));
    layout->addWidget(feelCard);

    // Quiet apps and calls.
    auto* quietCard = new Card(QStringLiteral("Quiet"), this);
    auto* followQuiet =
        new Toggle(QStringLiteral("Pause haptics in quiet apps and on calls"), bindPrefs(store, &Prefs::hapticsFollowQuiet));
    quietCard->add(followQuiet);
    quietCard->add(new NoteText(
        QStringLiteral("Haptics make no sound, so by default they keep going when click sounds are quiet.")));
    layout->addWidget(quietCard);
    layout->addStretch(1);

    // Greyed out, never hidden, and keeping their values while haptics or scroll pulses are off.
    auto refreshEnabled = [s = &store, feelCard, thinning, followQuiet] {
        const Prefs prefs = s->prefs();
        feelCard->setEnabled(prefs.hapticsEnabled);
        followQuiet->setEnabled(prefs.hapticsEnabled);
        thinning->setEnabled(prefs.hapticsScroll);
    };
    connect(&store, &PrefsStore::prefsAssigned, this, refreshEnabled);
    refreshEnabled();

    if (context_.haptics) connect(context_.haptics, &TrackpadHaptics::devicesChanged, this, &HapticsPane::refreshDevices);
    refreshDevices();
}

void HapticsPane::refreshDevices() {
    const QStringList devices = context_.haptics ? context_.haptics->devices() : QStringList();
    const bool found = context_.haptics && context_.haptics->available() && !devices.isEmpty();
    const QString text = found ? foundText(devices) : notFoundText();
    status_->setText(text);
    status_->setAccessibleName(text);
    status_->setTone(found ? NoteText::Tone::success : NoteText::Tone::warning);
    const char* symbol = found ? "checkmark.circle.fill" : "exclamationmark.triangle.fill";
    const QColor tint = found ? successGreen() : brandOrange();
    statusIcon_->setPixmap(SymbolIcon::icon(symbol, tint).pixmap(QSize(kStatusIconSize, kStatusIconSize),
                                                                  statusIcon_->devicePixelRatioF()));
    statusIcon_->setAccessibleName(found ? QStringLiteral("Found") : QStringLiteral("Not found"));
    tryIt_->setEnabled(found);
}

} // namespace tocka
