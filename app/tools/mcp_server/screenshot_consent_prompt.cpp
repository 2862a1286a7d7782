/*
 * Builds a modal dialog with a countdown and turns each way of closing it into a single answer.
 * The buttons and the timer go through finishWith(), which records the answer and calls done();
 * Escape and closing the window reach done() without one, so the preset answer stands. done()
 * stops the timer and emits the signal, and finished_ turns later calls into no-ops.
 */
#include "app/tools/mcp_server/screenshot_consent_prompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/settings/controls/card.h"
#include "core/foundation/plural.h"

namespace tocka {

namespace {

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    QLabel* label = makePlainLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

ScreenshotConsentPrompt::ScreenshotConsentPrompt(QDeadlineTimer closesAt, QWidget* parent)
    : QDialog(parent), closesAt_(closesAt) {
    setWindowTitle(QStringLiteral("tocka"));
    setAccessibleName(QStringLiteral("Allow a screenshot?"));
    setModal(true);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The dialog deletes itself once closed, so it has to be created with new, and holders need a
    // guarded pointer such as the tool's QPointer.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* message = wrappedLabel(QStringLiteral("Allow a screenshot?"), this);
    message->setFont(headlineFont(font()));
    auto* informative = wrappedLabel(QStringLiteral("A program connected to tocka's MCP server wants a screenshot of "
                                                  "your main display. It will receive the image. tocka asks every "
                                                  "time."),
                                   this);
    countdown_ = wrappedLabel(QString(), this);
    countdown_->setFont(calloutFont(font()));

    take_ = new QPushButton(QStringLiteral("Take Screenshot"), this);
    take_->setAccessibleName(QStringLiteral("Take Screenshot"));
    dontAllow_ = new QPushButton(QStringLiteral("Don't Allow"), this);
    dontAllow_->setAccessibleName(QStringLiteral("Don't Allow"));
    // Return presses the default button wherever the focus is: only a click or Space on "Take
    // Screenshot" itself takes the picture.
    take_->setAutoDefault(false);
    dontAllow_->setAutoDefault(false);
    dontAllow_->setDefault(true);
    connect(take_, &QPushButton::clicked, this, [this] { finishWith(Answer::allowed); });
    connect(dontAllow_, &QPushButton::clicked, this, [this] { finishWith(Answer::declined); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(take_);
    buttons->addWidget(dontAllow_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(message);
    layout->addWidget(informative);
    layout->addWidget(countdown_);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    setMaximumWidth(520);

    ticker_.setInterval(250);
    connect(&ticker_, &QTimer::timeout, this, &ScreenshotConsentPrompt::tick);
    // Sets the first text now, since the timer doesn't run until present().
    tick();
}

QString ScreenshotConsentPrompt::countdownText(int seconds) {
    return QStringLiteral("This request ends in %1.").arg(QString::fromStdString(countText(seconds, "second", "seconds")));
}

void ScreenshotConsentPrompt::present() {
    show();
    raise();
    activateWindow();
    // With the focus here, Space declines as well until the user moves to the other button.
    dontAllow_->setFocus();
    ticker_.start();
}

void ScreenshotConsentPrompt::tick() {
    if (finished_) return;
    // remainingTime() is 0 after expiry and -1 for a deadline that never expires, so callers must
    // pass a finite one: "forever" would time out at once.
    const qint64 left = closesAt_.remainingTime();
    if (left <= 0) {
        finishWith(Answer::timedOut);
        return;
    }
    // Rounds up, so 1001 ms reads as 2 seconds and 1 ms still as 1; a count of 0 is not shown.
    const QString text = countdownText(int((left + 999) / 1000));
    if (countdown_->text() != text) {
        countdown_->setText(text);
        countdown_->setAccessibleName(text);
    }
}

void ScreenshotConsentPrompt::finishWith(Answer answer) {
    if (finished_) return;
    // Recorded before done(), whose result code can't carry it: declined and timedOut both become
    // Rejected.
    pending_ = answer;
    done(answer == Answer::allowed ? QDialog::Accepted : QDialog::Rejected);
}

void ScreenshotConsentPrompt::done(int result) {
    // Escape, closing the window and reject() land here without an answer of their own: declined.
    if (finished_) return;
    // Set before QDialog::done(), so a nested call made while the dialog closes returns at the
    // check above.
    finished_ = true;
    ticker_.stop();
    const Answer answer = pending_;
    QDialog::done(result);
    emit answered(answer);
}

} // namespace tocka
