/*
 * Builds the keep awake settings pane and keeps it in step with the controller. Buttons and
 * switches write to the controller or its settings, and refresh() redraws from their state after a
 * changed(), a settings change or a countdown tick. The list of other programs' sleep locks takes
 * a separate path: refreshSleepState() asks for it, stores the answer and then calls refresh().
 * The modal dialogs sit behind two replaceable functions, chooseApps and confirmLidClosed. The
 * pane keeps a reference to the controller, which therefore has to outlive it.
 */
#include "app/tools/keep_awake/keep_awake_pane.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/binding.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/choice_picker.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/remove_button.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/text_button.h"
#include "app/settings/controls/toggle.h"
#include "app/settings/quiet_apps_panes.h"
#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "app/tools/keep_awake/keep_awake_controller.h"
#include "platform/linux/app_identity.h"

namespace tocka {

namespace {

QString keepAwakeDurationTitle(KeepAwakeDuration duration) {
    const std::string_view t = KeepAwakeDurations::title(duration);
    // A string_view need not end in a zero byte, so the length is passed along.
    return QString::fromUtf8(t.data(), qsizetype(t.size()));
}

constexpr int kKeepAwakeIconSize = 20;

} // namespace

// Returns the ids picked in a modal dialog. Cancelling gives an empty list, which addApps() takes
// as nothing to add.
KeepAwakePane::ChooseApps KeepAwakePane::chooseApps = [](QWidget* parent) {
    std::vector<QString> ids;
    AppIdentity* shared = AppServices::shared().appIdentity();
    AppIdentity own;
    // The local identity stands in when the app services have none, so the dialog can be filled
    // either way.
    AppIdentity& identity = shared ? *shared : own;
    std::vector<DesktopEntry> entries = identity.installedApps();
    // Names are compared by the user's locale, and an entry without a name sorts by its file name.
    // Being stable, the sort leaves entries with equal names in the order they were listed.
    std::stable_sort(entries.begin(), entries.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        return QString::localeAwareCompare(a.name.isEmpty() ? a.fileBaseName : a.name,
                                           b.name.isEmpty() ? b.fileBaseName : b.name) < 0;
    });
    AppChooserDialog dialog(std::move(entries), parent);
    if (dialog.exec() != QDialog::Accepted) return ids;
    for (const DesktopEntry& entry : dialog.chosen()) ids.push_back(entry.id);
    return ids;
};

KeepAwakePane::ConfirmLidClosed KeepAwakePane::confirmLidClosed = [](QWidget* parent) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Turn on lid-closed mode?"),
                    QStringLiteral("tocka asks logind to leave the lid alone while tocka holds its lock. It is undone "
                                   "when you turn this off or quit tocka."),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* go = box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so dismissing the question leaves the mode
    // off; the result is true only for Continue.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == go;
};

KeepAwakePane::KeepAwakePane(KeepAwakeController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    KeepAwakeController* c = &controller_;

    // 1. Keep awake.
    auto* main = new Card(QStringLiteral("Keep awake"), this);
    icon_ = new QLabel(main);
    icon_->setFixedSize(kKeepAwakeIconSize, kKeepAwakeIconSize);
    status_ = new QLabel(main);
    status_->setTextFormat(Qt::PlainText);
    QFont strong = status_->font();
    strong.setWeight(QFont::DemiBold);
    status_->setFont(strong);
    turnOff_ = makeTextButton(QStringLiteral("Turn Off"), main);
    connect(turnOff_, &QPushButton::clicked, this, [c] { c->endSession(); });
    main->addRow({icon_, status_, turnOff_}, 2);
    holdError_ = new NoteText(QString(), main, NoteText::Tone::error);
    main->add(holdError_);
    auto* durations = new QHBoxLayout;
    // Each button's lambda keeps its own copy of duration, as the loop variable is gone by the
    // time of a click.
    for (KeepAwakeDuration duration : KeepAwakeDurations::allCases) {
        auto* button = makeTextButton(keepAwakeDurationTitle(duration), main);
        connect(button, &QPushButton::clicked, this, [c, duration] { c->startSession(duration); });
        durations->addWidget(button);
    }
    durations->addStretch(1);
    main->add(durations);
    main->add(new Toggle(QStringLiteral("Keep the display on too"),
                         bindTool(controller_.settings, &KeepAwakeSettings::keepDisplayOn), main));
    main->add(new NoteText(QStringLiteral("Off: the screen may dim and turn off, but the computer keeps running "
                                          "(downloads, builds, music)."),
                           main));
    layout->addWidget(main);

    // 2. Hotkey.
    auto* keys = new Card(QStringLiteral("Hotkey"), this);
    auto* keyLabel = makePlainLabel(QStringLiteral("Toggle keep awake"), keys);
    auto* recorder = new HotKeyRecorder(bindTool(controller_.settings, &KeepAwakeSettings::hotkey),
                                        QStringLiteral("Toggle keep awake"), [c] { return c->hotKeyRefusal(); }, keys);
    keyLabel->setBuddy(recorder->button());
    // The recorder reads the outcome through hotKeyRefusal(), which can change after it was drawn,
    // so it redraws when a result for this id comes in. Results for other hot keys are passed
    // over.
    connect(&controller_.hotKeys(), &HotKeyCenter::resultChanged, recorder, [recorder](const QString& id) {
        if (id == QLatin1String(KeepAwakeController::kHotKeyID)) recorder->refresh();
    });
    keys->addRow({keyLabel, recorder}, 1);
    std::vector<Choice<KeepAwakeDuration>> choices;
    for (KeepAwakeDuration duration : KeepAwakeDurations::allCases)
        choices.push_back({keepAwakeDurationTitle(duration), duration});
    keys->add(bindChoices<KeepAwakeDuration>(
        new ChoicePicker(QStringLiteral("The hotkey keeps awake for"), ChoicePicker::Style::popUp, true, keys), choices,
        bindTool(controller_.settings, &KeepAwakeSettings::hotkeyDuration)));
    layout->addWidget(keys);

    // 3. Automatic rules.
    auto* rules = new Card(QStringLiteral("Automatic rules"), this);
    rules->add(new Toggle(QStringLiteral("Keep awake while on power"),
                          bindTool(controller_.settings, &KeepAwakeSettings::whileOnPower), rules));
    auto* appsTitle = makePlainLabel(QStringLiteral("Keep awake while these apps run:"), rules);
    appsTitle->setFont(calloutFont(appsTitle->font()));
    rules->add(appsTitle);
    // Left empty here; rebuildApps() fills it through the refresh() that ends the constructor.
    appRows_ = new QVBoxLayout;
    appRows_->setContentsMargins(0, 0, 0, 0);
    appRows_->setSpacing(6);
    rules->add(appRows_);
    auto* add = makeTextButton(QStringLiteral("Add App…"), rules);
    connect(add, &QPushButton::clicked, this, [this] {
        // With chooseApps unset the button does nothing.
        if (chooseApps) addApps(chooseApps(window()));
    });
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch(1);
    rules->add(addRow);
    layout->addWidget(rules);

    // 4. Lid-closed mode.
    auto* lid = new Card(QStringLiteral("Lid-closed mode"), this);
    lid->add(new NoteText(
        QStringLiteral("Normally a laptop sleeps when you close the lid. Lid-closed mode asks logind to leave the lid "
                       "alone while tocka holds its lock. The lock ends when you switch this off or when tocka ends, "
                       "even by a crash. A closed laptop in a bag can get hot, so use this on a desk."),
        lid));
    // Written by hand because the mode lives in the controller and is not stored, unlike the
    // settings the other switches bind to.
    Binding<bool> lidBinding;
    lidBinding.get = [c] { return c->lidClosedOn(); };
    // Turning on asks first. If the user declines, or the lock is still pending or fails,
    // lidClosedOn() stays false and refresh() sets the switch back. The refresh is queued so that
    // it runs after the switch has finished handling the click.
    lidBinding.set = [this, c](const bool& on) {
        if (!on) {
            c->disableLidClosed();
        } else if (confirmLidClosed && confirmLidClosed(window())) {
            c->enableLidClosed();
        }
        // The switch follows the mode, not the click.
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    };
    lidBinding.observe = [c](QObject* context, std::function<void()> refresh) {
        QObject::connect(c, &KeepAwakeController::changed, context, [refresh = std::move(refresh)] { refresh(); });
    };
    lidSwitch_ = new Toggle(QStringLiteral("Keep awake with the lid closed"), lidBinding, lid);
    lid->add(lidSwitch_);
    lidError_ = new NoteText(QString(), lid, NoteText::Tone::error);
    lid->add(lidError_);
    holders_ = new NoteText(QString(), lid);
    lid->add(holders_);
    layout->addWidget(lid);
    layout->addStretch(1);

    countdown_.setInterval(kCountdownMs);
    connect(&countdown_, &QTimer::timeout, this, [this] { refresh(); });
    // A new session or lid state can change the list of locks, so that is read again too.
    // refresh() goes first, so the pane does not wait for the answer.
    connect(&controller_, &KeepAwakeController::changed, this, [this] {
        refresh();
        refreshSleepState();
    });
    // Queued so that refresh() reads the settings after the update under way is done, whichever
    // moment of it subscribers are told.
    controller_.settings.subscribe(this, [this](const KeepAwakeSettings&) {
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    // Sets the first texts, visibility and app rows; the lock list waits for showEvent().
    refresh();
}

void KeepAwakePane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Nothing tells the pane when other programs take or drop their locks, so the list is read
    // anew each time it is shown.
    refreshSleepState();
}

void KeepAwakePane::refreshSleepState() {
    QPointer<KeepAwakePane> self(this);
    controller_.readSleepDisabled([self](SleepBlockReading reading, QString error) {
        // The answer can come after the pane is deleted; the guarded pointer is null then.
        if (!self) return;
        // Kept so that later refreshes, such as the countdown's, can show the last answer without
        // asking again.
        self->sleepReading_ = std::move(reading);
        self->sleepError_ = error;
        self->refresh();
    });
}

void KeepAwakePane::refresh() {
    const bool awake = controller_.reason().has_value();
    icon_->setPixmap(SymbolIcon::icon(awake ? "cup.and.saucer.fill" : "cup.and.saucer")
                         .pixmap(QSize(kKeepAwakeIconSize, kKeepAwakeIconSize), devicePixelRatioF()));
    status_->setText(controller_.statusText());
    status_->setAccessibleName(QStringLiteral("Keep awake status: ") + controller_.statusText());
    const std::optional<QString> error = controller_.holdError();
    holdError_->setText(error.value_or(QString()));
    holdError_->setVisible(error.has_value());
    // The button ends a manual session only, so it is hidden while just a rule keeps the computer
    // awake.
    turnOff_->setVisible(controller_.session().has_value());
    // Only a session with an end has a text that changes with time, so the timer rests for an
    // open-ended session or none.
    const bool counting = controller_.session() && controller_.session()->endsAt;
    // Calling start() on a running timer would begin its interval again, and refreshes from other
    // causes would keep pushing the next tick back.
    if (counting && !countdown_.isActive()) countdown_.start();
    if (!counting) countdown_.stop();

    rebuildApps();

    const Availability lidAvailable = controller_.lidClosedAvailable();
    lidSwitch_->refresh();
    // A pending request locks the switch until the answer comes, so it cannot be flipped in
    // between.
    lidSwitch_->setEnabled(lidAvailable.available && !controller_.lidClosedPending());
    QString lidText;
    // The reason the mode is unavailable goes before the error of an earlier attempt; with
    // neither, the line is hidden.
    if (!lidAvailable) lidText = lidAvailable.reason;
    else if (controller_.lidClosedError()) lidText = *controller_.lidClosedError();
    lidError_->setText(lidText);
    lidError_->setVisible(!lidText.isEmpty());

    QStringList lines;
    // The read error shows only where lid-closed mode is available; elsewhere the line above
    // already gives a reason. When it shows, it replaces the list of holders from the reading.
    if (!sleepError_.isEmpty() && lidAvailable) {
        lines << QStringLiteral("The list of sleep locks could not be read: ") + sleepError_;
    } else if (!sleepReading_.otherHolders.empty()) {
        lines << QStringLiteral("Other programs blocking sleep or the lid:");
        for (const InhibitorRow& row : sleepReading_.otherHolders)
            lines << QString::fromStdString(row.who) + QStringLiteral(" (") + QString::fromStdString(row.why) +
                         QStringLiteral(")");
        // The reading may name only part of the holders; moreHolders counts those left out.
        if (sleepReading_.moreHolders > 0) lines << QStringLiteral("and %1 more").arg(sleepReading_.moreHolders);
        if (sleepReading_.otherHolderHasLid)
            lines << QStringLiteral("A program holding handle-lid-switch decides what the lid does.");
    }
    holders_->setText(lines.join(QLatin1Char('\n')));
    holders_->setVisible(!lines.isEmpty());
}

void KeepAwakePane::rebuildApps() {
    const std::vector<std::string> ids = controller_.settings.value().whileAppsRun;
    // refresh() runs at each countdown tick, so the rows stay unless the ids or their order
    // changed; rebuilding each time would replace a button while it is being pressed. appsShown_
    // lets the first call through whatever the list holds.
    if (appsShown_ && ids == shownApps_) return;
    appsShown_ = true;
    shownApps_ = ids;
    // takeAt() hands over the layout item but does not delete its widget, so each is disposed of
    // separately. The widget goes by deleteLater() because the row may contain the very button
    // whose click led here.
    while (QLayoutItem* item = appRows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const int shown = std::min<int>(int(ids.size()), kMaxAppRows);
    for (int i = 0; i < shown; ++i) {
        const QString id = QString::fromStdString(ids[std::size_t(i)]);
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QString name = controller_.appName(id);
        line->addWidget(makePlainLabel(name, row));
        line->addStretch(1);
        auto* remove = new RemoveButton(name, "minus.circle", row);
        // The id is captured rather than the row's index, which would point at another app once an
        // earlier one is removed.
        connect(remove, &QToolButton::clicked, this, [this, id] { removeApp(id); });
        line->addWidget(remove);
        appRows_->addWidget(row);
    }
    // With kMaxAppRows + 3 apps, kMaxAppRows rows appear, followed by "and 3 more". The apps
    // without a row still count for the rule, since the controller reads the whole list.
    if (int(ids.size()) > shown)
        appRows_->addWidget(new NoteText(QStringLiteral("and %1 more").arg(int(ids.size()) - shown), this));
}

void KeepAwakePane::addApps(const std::vector<QString>& ids) {
    for (const QString& id : ids) {
        const std::string key = id.toStdString();
        if (key.empty()) continue;
        // Read again for each id, so one that comes twice is added once: for a, a the first pass
        // stores it and the second finds it there.
        const KeepAwakeSettings value = controller_.settings.value();
        if (std::find(value.whileAppsRun.begin(), value.whileAppsRun.end(), key) != value.whileAppsRun.end()) continue;
        controller_.settings.update([&](KeepAwakeSettings& s) { s.whileAppsRun.push_back(key); });
    }
}

void KeepAwakePane::removeApp(const QString& id) {
    const std::string key = id.toStdString();
    // Erases each entry equal to the key; an id that is no longer listed leaves the list as it
    // was. The row itself goes with the refresh that follows the settings change.
    controller_.settings.update([&](KeepAwakeSettings& s) { std::erase(s.whileAppsRun, key); });
}

} // namespace tocka
