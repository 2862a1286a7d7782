/*
 * Builds the pane's widgets once and then keeps them in step with the tool, which holds the
 * readings, the settings and the history. Data flows one way into the display: the tool's changed
 * signal or a settings change asks for a coalesced refresh, which copies the current state into
 * the widgets. User input goes the other way, through the bound toggles and the steppers into the
 * settings, or through the clear button into the tool. The widgets must exist before the first
 * refresh, because it dereferences them without checks.
 */
#include "app/tools/battery_health/battery_health_pane.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/health/health_widgets.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/confirmation.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/tools/battery_health/battery_health_tool.h"
#include "core/health/health_format.h"

namespace tocka {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString batteryText(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A row of three tiles, 10 px apart.
QWidget* batteryTileRow(std::initializer_list<HealthTile*> tiles, QWidget* parent) {
    // Equal stretch gives the tiles equal widths whatever their texts. Adding them to the layout
    // also makes the row their parent, in place of the widget they were created with.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (HealthTile* t : tiles) layout->addWidget(t, 1);
    return row;
}

// A stepper for a percentage threshold, with its label before it.
QSpinBox* batteryStepper(int min, int max, const QString& name, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(min, max);
    spin->setSingleStep(int(BatteryHealthSettings::kStep));
    spin->setSuffix(QStringLiteral("%"));
    spin->setAccessibleName(name);
    // With keyboard tracking off, a typed number is reported when it is finished (Enter or loss of
    // focus), so typing 85 doesn't store a half-typed value on the way. The arrows still report
    // each step.
    spin->setKeyboardTracking(false);
    return spin;
}

} // namespace

// The timer is configured here but started by showEvent, so a pane that is built and not yet shown
// causes no periodic reads. The closing refresh runs directly, so the widgets hold real values
// before the event loop turns.
BatteryHealthPane::BatteryHealthPane(BatteryHealthTool& tool, QWidget* parent) : QWidget(parent), tool_(tool) {
    build();
    timer_.setInterval(kRefreshMs);
    // The tick doesn't touch the widgets itself: updateHealth emits changed, and that brings the
    // new reading back here through the coalesced refresh.
    connect(&timer_, &QTimer::timeout, this, [this] { tool_.updateHealth(); });
    // The tool and the settings box tell before they change: the pane reads them from the event loop.
    auto later = [this] { refreshLater_.request(); };
    connect(&tool_, &BatteryHealthTool::changed, this, later);
    connect(&tool_.settings, &ToolSettingsBase::willChange, this, later);
    refresh();
}

// Lays out the fixed skeleton. Texts that depend on the battery, the settings or the history start
// empty and are filled by refresh, which also decides what is visible.
void BatteryHealthPane::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    // This card and details_ are alternatives: refresh shows one and hides the other, depending on
    // whether there is a health reading.
    noBattery_ = new Card(std::nullopt, this);
    noBatteryText_ = new NoteText(QString(), noBattery_);
    noBattery_->add(noBatteryText_);
    layout->addWidget(noBattery_);

    details_ = new QWidget(this);
    auto* d = new QVBoxLayout(details_);
    d->setContentsMargins(0, 0, 0, 0);
    d->setSpacing(18);
    capacityTile_ = new HealthTile(details_);
    conditionTile_ = new HealthTile(details_);
    cyclesTile_ = new HealthTile(details_);
    chargeTile_ = new HealthTile(details_);
    temperatureTile_ = new HealthTile(details_);
    fullTile_ = new HealthTile(details_);
    d->addWidget(batteryTileRow({capacityTile_, conditionTile_, cyclesTile_}, details_));
    d->addWidget(batteryTileRow({chargeTile_, temperatureTile_, fullTile_}, details_));

    auto* capacity = new Card(QStringLiteral("Capacity"), details_);
    capacityBar_ = new HealthBar(8, capacity);
    capacity->add(capacityBar_);
    capacityText_ = new NoteText(QString(), capacity);
    capacity->add(capacityText_);
    d->addWidget(capacity);

    auto* reminders = new Card(QStringLiteral("Charge reminders"), details_);
    reminders_ = new Toggle(QStringLiteral("Remind me to unplug and to plug in"),
                            bindTool(tool_.settings, &BatteryHealthSettings::remindersEnabled), reminders);
    // This comes on top of the binding that stores the setting. The tool ignores the off state, so
    // it is switching on that looks for a notification server.
    connect(reminders_, &QCheckBox::toggled, this, [this](bool on) { tool_.requestNotificationPermission(on); });
    reminders->add(reminders_);
    // The steppers and the notification warning share this container, so hiding it with reminders
    // off takes them away together.
    steppers_ = new QWidget(reminders);
    auto* s = new QVBoxLayout(steppers_);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(8);
    highLabel_ = makePlainLabel(QString(), steppers_);
    high_ = batteryStepper(int(BatteryHealthSettings::kHighMin), int(BatteryHealthSettings::kHighMax),
                           QStringLiteral("Unplug at"), steppers_);
    lowLabel_ = makePlainLabel(QString(), steppers_);
    low_ = batteryStepper(int(BatteryHealthSettings::kLowMin), int(BatteryHealthSettings::kLowMax),
                          QStringLiteral("Plug in at"), steppers_);
    // Both thresholds get the same row: the label takes the spare width, and the buddy link ties
    // it to its stepper for keyboard focus and assistive tools.
    for (auto [label, spin] : {std::pair{highLabel_, high_}, std::pair{lowLabel_, low_}}) {
        auto* row = new QHBoxLayout;
        row->addWidget(label, 1);
        row->addWidget(spin);
        label->setBuddy(spin);
        s->addLayout(row);
    }
    // The comparison keeps an unchanged value from being written again, which would announce a
    // settings change and cause another refresh for nothing.
    connect(high_, &QSpinBox::valueChanged, this, [this](int v) {
        if (tool_.settings.value().highPercent != v) tool_.settings.update([v](BatteryHealthSettings& r) { r.highPercent = v; });
    });
    connect(low_, &QSpinBox::valueChanged, this, [this](int v) {
        if (tool_.settings.value().lowPercent != v) tool_.settings.update([v](BatteryHealthSettings& r) { r.lowPercent = v; });
    });
    denied_ = new NoteText(QString(), steppers_, NoteText::Tone::warning);
    s->addWidget(denied_);
    reminders->add(steppers_);
    auto* polling = new NoteText(QStringLiteral("tocka checks when UPower reports a change in charge; it doesn't poll."),
                                 reminders);
    reminders->add(polling);
    noChanges_ = new NoteText(QString(), reminders, NoteText::Tone::warning);
    reminders->add(noChanges_);
    d->addWidget(reminders);

    auto* history = new Card(QStringLiteral("Capacity history"), details_);
    historyToggle_ = new Toggle(QStringLiteral("Log maximum capacity once a day"),
                                bindTool(tool_.settings, &BatteryHealthSettings::historyEnabled), history);
    history->add(historyToggle_);
    // Everything below the history toggle lives in this body, so one visibility switch covers the
    // chart, the note and the footer with its clear button.
    historyBody_ = new QWidget(history);
    auto* h = new QVBoxLayout(historyBody_);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    sparkline_ = new HealthSparkline(48, historyBody_);
    sparkline_->setAccessibleName(QStringLiteral("Maximum capacity history"));
    h->addWidget(sparkline_);
    // The date range and the change sit in a row of their own because refresh swaps them, together
    // with the sparkline, for historyNote_ when there are fewer than two samples.
    chartRow_ = new QWidget(historyBody_);
    auto* c = new QHBoxLayout(chartRow_);
    c->setContentsMargins(0, 0, 0, 0);
    range_ = makePlainLabel(QString(), chartRow_);
    range_->setFont(captionFont(font()));
    change_ = makePlainLabel(QString(), chartRow_);
    change_->setFont(captionFont(font()));
    c->addWidget(range_);
    c->addStretch(1);
    c->addWidget(change_);
    h->addWidget(chartRow_);
    historyNote_ = new NoteText(QString(), historyBody_);
    h->addWidget(historyNote_);
    auto* footer = new QHBoxLayout;
    auto* stored = new NoteText(QStringLiteral("Stored on this computer only."), historyBody_);
    stored->setFont(captionFont(font()));
    clear_ = makeTextButton(QStringLiteral("Clear History\u2026"), historyBody_);
    connect(clear_, &QPushButton::clicked, this, [this] { confirmClear(); });
    footer->addWidget(stored, 1);
    footer->addWidget(clear_);
    h->addLayout(footer);
    history->add(historyBody_);
    d->addWidget(history);

    layout->addWidget(details_);
    // The stretch takes up spare height, so the cards stay at the top at their natural size in a
    // tall window.
    layout->addStretch();
}

// isHidden tells whether the row itself was hidden, while isVisible would also be false whenever
// the pane or its window isn't on screen. The texts can therefore be read from a pane that isn't
// shown.
QString BatteryHealthPane::rangeText() const { return chartRow_->isHidden() ? QString() : range_->text(); }
QString BatteryHealthPane::changeText() const { return chartRow_->isHidden() ? QString() : change_->text(); }

// Copies the tool's current state into the widgets. It may run at any time after build and as
// often as needed, since each run sets texts and visibility afresh. Without a reading it stops
// after the message card, and the widgets in the hidden details keep their former contents.
void BatteryHealthPane::refresh() {
    const std::optional<BatteryHealth>& health = tool_.health();
    noBattery_->setVisible(!health);
    details_->setVisible(health.has_value());
    if (!health) {
        // A battery can be present and still give no health: the tool sets hasBattery from the raw
        // properties, while health needs BatteryHealth::make to succeed. The two cases get
        // different messages.
        const QString text = tool_.hasBattery() ? QStringLiteral("tocka couldn't read this battery.")
                                                : QStringLiteral("No battery. This computer runs on mains power.");
        noBatteryText_->setText(text);
        noBatteryText_->setAccessibleName(text);
        return;
    }
    // This refers into the tool's own optional, which updateHealth assigns anew, so it must not be
    // kept beyond this call.
    const BatteryHealth& b = *health;
    // One flag colours the capacity tile, the condition tile and the bar, so they agree: a
    // condition other than normal turns them orange, whatever the percentage is.
    const bool normal = b.condition == BatteryCondition::normal;
    const QString unit = QString::fromStdString(b.capacityUnit);
    capacityTile_->set(QStringLiteral("Maximum capacity"), QStringLiteral("%1%").arg(b.maximumCapacityPercent),
                       QStringLiteral("relative to new"), normal ? QColor() : healthOrange());
    conditionTile_->set(QStringLiteral("Condition"), batteryText(BatteryConditions::label(b.condition)), std::nullopt,
                        normal ? healthGreen() : healthOrange());
    // The cycle count and the design count are optional separately. A missing count shows a dash
    // rather than 0, which would read as a new battery, and a missing design count leaves out the
    // second line.
    cyclesTile_->set(QStringLiteral("Cycle count"),
                     b.cycleCount ? QString::number(*b.cycleCount) : QStringLiteral("\u2013"),
                     b.designCycleCount ? std::optional<QString>(QStringLiteral("rated for %1").arg(*b.designCycleCount))
                                        : std::nullopt);
    chargeTile_->set(QStringLiteral("Charge"), QStringLiteral("%1%").arg(b.chargePercent),
                     batteryText(ChargingStates::label(b.charging)));
    temperatureTile_->set(QStringLiteral("Temperature"),
                          b.temperatureCelsius ? QString::fromStdString(HealthFormat::celsius(*b.temperatureCelsius))
                                               : QStringLiteral("\u2013"),
                          std::nullopt);
    fullTile_->set(QStringLiteral("Full charge"), QStringLiteral("%1 %2").arg(b.fullChargeCapacity).arg(unit),
                   QStringLiteral("designed for %1 %2").arg(b.designCapacity).arg(unit));
    // The bar takes a fraction: 4000 of 5000 gives 0.8. Raising the divisor to at least 1 avoids
    // dividing by zero when the design capacity is 0.
    capacityBar_->set(double(b.fullChargeCapacity) / double(std::max<std::int64_t>(b.designCapacity, 1)),
                      normal ? healthGreen() : healthOrange());
    // Each arg call fills the lowest-numbered marker left, in all its places. The values therefore
    // follow the marker numbers (full, design, unit, threshold), not their order in the sentence,
    // and the unit is passed once though it appears twice.
    const QString capacityText = QStringLiteral("A full charge holds %1 %3 of the %2 %3 the battery was designed for. "
                                                "Service is suggested below %4%.")
                                     .arg(b.fullChargeCapacity)
                                     .arg(b.designCapacity)
                                     .arg(unit)
                                     .arg(BatteryHealth::kServiceThresholdPercent);
    capacityText_->setText(capacityText);
    capacityText_->setAccessibleName(capacityText);

    // The switches are read from the settings as stored, the thresholds from the clamped copy, so
    // the steppers and their labels agree even when a stored percentage lies outside the allowed
    // range.
    const BatteryHealthSettings settings = tool_.settings.value();
    const BatteryHealthSettings shown = settings.clamped();
    reminders_->refresh();
    steppers_->setVisible(settings.remindersEnabled);
    {
        // Without the blockers, setValue would emit valueChanged and the handlers would write the
        // clamped number into the settings, so merely showing the pane could alter them. The inner
        // scope ends the blocking before the user can edit again.
        const QSignalBlocker blockHigh(high_), blockLow(low_);
        high_->setValue(int(shown.highPercent));
        low_->setValue(int(shown.lowPercent));
    }
    highLabel_->setText(QStringLiteral("Unplug at %1%").arg(shown.highPercent));
    lowLabel_->setText(QStringLiteral("Plug in at %1%").arg(shown.lowPercent));
    denied_->setVisible(tool_.notificationsDenied());
    const QString deniedText = QStringLiteral("No notification server runs in this desktop session, so reminders "
                                              "can't show.");
    denied_->setText(deniedText);
    denied_->setAccessibleName(deniedText);
    // The reason comes from the power service and is followed by what it means for this tool, so
    // the warning is put together here at each refresh instead of in build.
    const Availability notices = tool_.changeNotices();
    noChanges_->setVisible(!notices.available);
    if (!notices.available) {
        const QString text = notices.reason + QStringLiteral(" Reminders and the history wait until it runs.");
        noChanges_->setText(text);
        noChanges_->setAccessibleName(text);
    }

    historyToggle_->refresh();
    historyBody_->setVisible(settings.historyEnabled);
    const auto& samples = tool_.history().samples;
    // A line needs two points. With fewer, the chart and its caption row give way to a note, and
    // the three visibility calls must keep using the same limit.
    sparkline_->setVisible(samples.size() >= 2);
    chartRow_->setVisible(samples.size() >= 2);
    historyNote_->setVisible(samples.size() < 2);
    if (samples.size() >= 2) {
        std::vector<double> values;
        // Maps 50 to 100 percent onto 0 to 1, so small losses stand out: 100 gives 1.0, 80 gives
        // 0.6 and 50 gives 0. A capacity below 50 comes out negative.
        for (const auto& sample : samples) values.push_back((double(sample.maximumCapacityPercent) - 50.0) / 50.0);
        sparkline_->set(values, int(values.size()), healthGreen());
        range_->setText(QString::fromStdString(samples.front().day + " to " + samples.back().day));
        range_->setAccessibleName(range_->text());
        QString change;
        // A plus is added by hand because QString::number writes a sign just for negatives; no
        // change reads "+0". With a delta of 3 over 12 days the text is "+3 points over 12 days".
        // Without a delta it stays empty, which also clears an older text.
        if (auto delta = tool_.history().change()) {
            change = (*delta >= 0 ? QStringLiteral("+") : QString()) + QString::number(*delta);
            if (auto days = tool_.history().daysSpanned()) change += QStringLiteral(" points over %1 days").arg(*days);
            else change += QStringLiteral(" points");
        }
        change_->setText(change);
        change_->setAccessibleName(change);
    } else {
        const QString note = samples.size() == 1
                                 ? QStringLiteral("Today: %1%. A trend appears from tomorrow.").arg(samples[0].maximumCapacityPercent)
                                 : QStringLiteral("The first sample is taken today.");
        historyNote_->setText(note);
        historyNote_->setAccessibleName(note);
    }
    // With no samples there is nothing to confirm or delete.
    clear_->setEnabled(!samples.empty());
}

// Asks before the history is deleted. exec runs a nested event loop, in which the settings window
// may close and take this pane or the box with it, so both are held by pointers that turn null on
// destruction.
void BatteryHealthPane::confirmClear() {
    QPointer<BatteryHealthPane> self(this);
    QPushButton* clear = nullptr;
    QPointer<QMessageBox> box = makeConfirmation({QStringLiteral("Clear History"),
                                                  QStringLiteral("Clear the battery capacity history?"),
                                                  QStringLiteral("This cannot be undone."), QStringLiteral("Clear History")},
                                                 window(), &clear);
    box->exec();
    if (!box) return;
    // The answer is taken before the box is deleted, since the box owns its buttons. Closing it in
    // another way leaves a different button or none, which counts as no.
    const bool confirmed = box->clickedButton() == clear;
    delete box;
    // self is tested first because tool_ is reached through this pane, which may be gone by now.
    if (self && confirmed) tool_.deleteHistory();
}

// Reads at once, so the user doesn't look at old values until the first tick, and then starts the
// periodic reads. They run until hideEvent stops the timer.
void BatteryHealthPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    tool_.updateHealth();
    timer_.start();
}

void BatteryHealthPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

} // namespace tocka
