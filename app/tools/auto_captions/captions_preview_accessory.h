#pragma once
// The captions strip of a recording's preview window: the state of the movie's captions (queued,
// transcribing with its progress, failed, no speech, saved) with the matching action
// (Transcribe, Redo, Try again, Show the .srt in the file manager), and the burn-in switch and
// style for exports. It shows only while captions are on, keeps no state of its own and follows
// the job statuses, the settings, the speech model and the .srt on disk (looked at again every
// 2 s while shown, so a file removed or a model installed meanwhile shows).
//
// Without the speech model the job buttons are disabled, with the reason as their tooltip.

#include <QTimer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tocka {

class AutoCaptionsTool;
class ChoicePicker;
class Toggle;

class CaptionsPreviewAccessory : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRecheckMs = 2000;

    CaptionsPreviewAccessory(const QUrl& movie, AutoCaptionsTool& tool, QWidget* parent = nullptr);

    // Whether the movie's .srt is there now.
    bool hasCaptionFile() const;
    // Queues the movie with the settings' language (once, however often pressed).
    void transcribe();
    void revealCaptionFile();
    // Reads everything again and shows it.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QUrl movie_;
    AutoCaptionsTool& tool_;
    QLabel* symbol_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* transcribe_ = nullptr;
    QPushButton* redo_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* show_ = nullptr;
    Toggle* burnIn_ = nullptr;
    ChoicePicker* style_ = nullptr;
    QTimer recheck_;
};

} // namespace tocka
