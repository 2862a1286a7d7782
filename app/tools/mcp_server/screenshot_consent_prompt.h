#pragma once
// The question tocka asks before every screenshot an MCP client wants: "Allow a screenshot?" with
// "Take Screenshot" and "Don't Allow". Declining is the easy answer: "Don't Allow" is the default
// button, and Return, Escape and closing the window all decline; taking the screenshot needs a
// click on its button (or Tab to it and Space). The prompt comes to the front, counts down the
// time the request has left and, when that runs out, closes itself with the answer timedOut.
// Application-modal, not blocking: the answer arrives through `answered`, once.

#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>

class QLabel;
class QPushButton;

namespace tocka {

class ScreenshotConsentPrompt final : public QDialog {
    Q_OBJECT
public:
    enum class Answer { allowed, declined, timedOut, clientGone };

    // `closesAt`: when the prompt gives up on its own.
    explicit ScreenshotConsentPrompt(QDeadlineTimer closesAt, QWidget* parent = nullptr);

    // Shows it, in front of everything.
    void present();
    // Closes it with `answer` (nothing when it already answered).
    void finishWith(Answer answer);

    QPushButton* takeButton() const { return take_; }
    QPushButton* dontAllowButton() const { return dontAllow_; }
    QLabel* countdownLabel() const { return countdown_; }

    static QString countdownText(int seconds);

signals:
    void answered(tocka::ScreenshotConsentPrompt::Answer answer);

protected:
    void done(int result) override;

private:
    void tick();

    QDeadlineTimer closesAt_;
    QTimer ticker_;
    QLabel* countdown_ = nullptr;
    QPushButton* take_ = nullptr;
    QPushButton* dontAllow_ = nullptr;
    bool finished_ = false;
    Answer pending_ = Answer::declined;
};

} // namespace tocka
