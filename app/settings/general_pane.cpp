/*
 * Builds the General pane as a column of cards and keeps the parts that show outside state up to
 * date. The two preference toggles and the hot key recorder work through bindings to the store and
 * need no further code here. The login item and the click listener are not preferences:
 * setLaunchAtLogin() applies a change and then reads the real state back, and refreshTapRunning()
 * asks for the listener's state at construction, at each show and when the fix button is clicked.
 * Apart from the store, the services in the context may be absent, and each use checks for that.
 */
#include "app/settings/general_pane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/prefs/prefs_store.h"
#include "app/settings/controls/binding.h"
#include "app/settings/controls/brand_colors.h"
#include "app/settings/controls/card.h"
#include "app/settings/controls/hot_key_recorder.h"
#include "app/settings/controls/symbol_icon.h"
#include "app/settings/controls/toggle.h"
#include "app/shell/app_services.h"
#include "app/shell/hot_key_center.h"
#include "platform/ports/login_item.h"
#include "platform/ports/pointer_events.h"

namespace tocka {

GeneralPane::GeneralPane(PaneContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    // The store is used without a null check: the pane cannot be built without one.
    PrefsStore& store = *context_.prefs;

    // 1. The master switch.
    auto* master = new Card(std::nullopt, this);
    master->add(new Toggle(QStringLiteral("tocka is on"), bindPrefs(store, &Prefs::enabled), master));
    master->add(new NoteText(QStringLiteral("Turns click sounds, scroll ticks and ripples on or off together."), master));
    column->addWidget(master);

    // 2. Open at login.
    auto* loginCard = new Card(std::nullopt, this);
    login_ = new QCheckBox(QStringLiteral("Open tocka when I log in"), loginCard);
    login_->setAccessibleName(login_->text());
    // Set before the signal is connected, so showing the current state does not call
    // setLaunchAtLogin() and write the login item.
    login_->setChecked(context_.loginItem && context_.loginItem->enabled());
    // Without a login item service the box stays visible but unchecked and cannot be used.
    login_->setEnabled(context_.loginItem != nullptr);
    connect(login_, &QCheckBox::toggled, this, &GeneralPane::setLaunchAtLogin);
    loginError_ = new NoteText({}, loginCard, NoteText::Tone::error);
    loginError_->setAccessibleName(QStringLiteral("Login item problem"));
    loginError_->hide();
    loginCard->add(login_);
    loginCard->add(loginError_);
    column->addWidget(loginCard);

    // 3. The master hot key.
    auto* hotKeyCard = new Card(QStringLiteral("Global hotkey"), this);
    HotKeyCenter* hotKeys = context_.hotKeys;
    // The recorder edits the preference, while the callback tells it why the combination was
    // refused. The callback gives nothing when there is no hot key centre, no result yet, or the
    // last result was fine. It holds the centre as a raw pointer, so the centre has to outlive the
    // recorder.
    recorder_ = new HotKeyRecorder(
        bindPrefs(store, &Prefs::hotKey), QStringLiteral("Turn tocka on or off"),
        [hotKeys]() -> std::optional<QString> {
            if (!hotKeys) return std::nullopt;
            const std::optional<HotKeyResult> result = hotKeys->lastResult(AppServices::kMasterHotKeyID);
            if (!result || result->ok) return std::nullopt;
            return result->reason;
        },
        hotKeyCard);
    if (hotKeys) {
        // The outcome of a registration is not part of the preference, so the recorder must be
        // told to read it again. Results for other hot keys are ignored. With recorder_ as the
        // context object, the connection ends when the recorder is destroyed.
        connect(hotKeys, &HotKeyCenter::resultChanged, recorder_, [this](const QString& id) {
            if (id == QLatin1String(AppServices::kMasterHotKeyID)) recorder_->refresh();
        });
    }
    auto* label = new QLabel(QStringLiteral("Turn tocka on or off"), hotKeyCard);
    label->setTextFormat(Qt::PlainText);
    auto* row = new QHBoxLayout;
    row->addWidget(label, 0, Qt::AlignTop);
    row->addStretch(1);
    row->addWidget(recorder_);
    hotKeyCard->add(row);
    hotKeyCard->add(new NoteText(QStringLiteral("Click the hotkey button, then press a combination that includes Ctrl, "
                                                "Alt or Super. tocka only sees this one combination; it never monitors your "
                                                "typing."),
                                 hotKeyCard));
    column->addWidget(hotKeyCard);

    // 4. Whether tocka hears clicks.
    auto* permission = new Card(QStringLiteral("Permission"), this);
    permissionIcon_ = new QLabel(permission);
    permissionIcon_->setFixedSize(18, 18);
    permissionText_ = new QLabel(permission);
    permissionText_->setTextFormat(Qt::PlainText);
    permissionText_->setWordWrap(true);
    fix_ = new QPushButton(QStringLiteral("Fix…"), permission);
    fix_->setAccessibleName(QStringLiteral("Fix…"));
    connect(fix_, &QPushButton::clicked, this, [this] {
        // The listener may have started since the pane was last refreshed. Refreshing first then
        // corrects the text and hides this button, and the onboarding opens only if the listener
        // is still not running.
        refreshTapRunning();
        if (context_.showOnboarding && !(context_.tapRunning && context_.tapRunning())) context_.showOnboarding();
    });
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(permissionIcon_);
    statusRow->addWidget(permissionText_, 1);
    statusRow->addWidget(fix_);
    permission->add(statusRow);
    permissionReason_ = new NoteText({}, permission);
    permission->add(permissionReason_);
    column->addWidget(permission);

    // 5. The anonymous counters.
    auto* privacy = new Card(QStringLiteral("Privacy"), this);
    privacy->add(new Toggle(QStringLiteral("Share anonymous counters"), bindPrefs(store, &Prefs::shareAnonymousCounters),
                            privacy));
    privacy->add(new NoteText(
        QStringLiteral("tocka sends two one-time events, \"opened for the first time\" and \"permission granted\", "
                       "and at most once an hour the number of clicks since the last report. That is a single "
                       "number: no identifiers, no app names, no click positions, no recordings. Switch this off "
                       "and nothing is sent."),
        privacy));
    column->addWidget(privacy);
    // Takes up the spare height, so the cards stay together at the top.
    column->addStretch(1);

    // Comes last because it writes to the permission labels and the button made above.
    refreshTapRunning();
}

void GeneralPane::setLaunchAtLogin(bool on) {
    // The method is public, so it can be called even when the disabled box would prevent it.
    if (!context_.loginItem) return;
    // An empty result means success; otherwise it holds the reason, shown after the fixed prefix.
    const std::optional<QString> failure = context_.loginItem->setEnabled(on);
    if (failure) {
        loginError_->setText(QString::fromLatin1(kLoginErrorPrefix) + *failure);
        loginError_->show();
    } else {
        // A success also removes the message left by an earlier failed try.
        loginError_->clear();
        loginError_->hide();
    }
    // The toggle always shows the real state.
    const QSignalBlocker blocker(login_);
    login_->setChecked(context_.loginItem->enabled());
}

void GeneralPane::refreshTapRunning() {
    // A missing callback counts as not running.
    const bool running = context_.tapRunning && context_.tapRunning();
    if (running) {
        permissionIcon_->setPixmap(SymbolIcon::icon("checkmark.circle.fill", successGreen()).pixmap(QSize(18, 18)));
        permissionText_->setText(QStringLiteral("tocka is hearing clicks."));
        permissionReason_->hide();
        fix_->hide();
    } else {
        permissionIcon_->setPixmap(
            SymbolIcon::icon("exclamationmark.triangle.fill", brandOrange()).pixmap(QSize(18, 18)));
        permissionText_->setText(QStringLiteral("tocka cannot hear clicks yet."));
        // Stays empty when there is no event tap to ask, and the note is then hidden.
        QString reason;
        if (context_.eventTap) {
            const Availability availability = context_.eventTap->available();
            // Two different cases: clicks could be reported but the listener is not running, or
            // they are not available at all, in which case the platform's own reason is shown.
            reason = availability ? QStringLiteral("The X server can report clicks, but tocka's click listener did not "
                                                   "start. tocka keeps trying.")
                                  : availability.reason;
        }
        permissionReason_->setText(reason);
        // Needed in both directions, as the branch above may have hidden the note on an earlier
        // refresh.
        permissionReason_->setVisible(!reason.isEmpty());
        fix_->show();
    }
    // Set after both branches, so assistive tools read the same status as the screen shows.
    permissionText_->setAccessibleName(permissionText_->text());
}

void GeneralPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The pane connects to no signal about the listener, so a change made while it was hidden is
    // picked up here.
    refreshTapRunning();
}

} // namespace tocka
