#pragma once
// A recording's preview window: the player, the name with Rename and Show in Files, the Start
// and End trim sliders, the auto-zoom picker with the number of clicks logged and Play
// selection, the captions tool's accessory when it installed one, the export row (Save As…,
// Make a Clip (9:16), Share…, Post to X, and while an export runs its progress and Cancel), and
// one status line. Every action is an operation of the window's PreviewModel.
//
// Windows are kept by the window registry under "preview-" + the recording's path; after a
// rename the identifier and the title follow the new name. Main thread only.

#include <memory>

#include <QUrl>
#include <QWidget>

#include "app/preview/player_widget.h"
#include "app/preview/preview_model.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace tocka {

class ChoicePicker;
class PlayerWidget;

class PreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 860;
    static constexpr int kHeight = 680;
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 600;
    static constexpr int kSliderStepsPerSecond = 100;

    PreviewView(std::shared_ptr<PreviewModel> model, PlayerWidget* player, QWidget* parent = nullptr);
    ~PreviewView() override;

    PreviewModel& model() const { return *model_; }
    PlayerWidget* player() const { return player_; }
    QSlider* startSlider() const { return start_; }
    QSlider* endSlider() const { return end_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* clicksLabel() const { return clicks_; }
    QLineEdit* nameField() const { return nameField_; }

    // "12.5s"
    static QString secondsText(double seconds);
    // "3 clicks logged"
    static QString clicksText(std::size_t clicks);

private:
    void refresh();

    std::shared_ptr<PreviewModel> model_;
    PlayerWidget* player_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QSlider* start_ = nullptr;
    QSlider* end_ = nullptr;
    QLabel* startValue_ = nullptr;
    QLabel* endValue_ = nullptr;
    ChoicePicker* zoom_ = nullptr;
    QLabel* clicks_ = nullptr;
    QVBoxLayout* accessoryBox_ = nullptr;
    QWidget* accessory_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
};

namespace PreviewWindow {

// The desktop's services for previews; made once.
PreviewModel::Services desktopServices();
// Opens the recording's preview window, or brings its open one to the front.
QWidget* show(const QUrl& recording);
// The same with other services (tests).
QWidget* show(const QUrl& recording, const PreviewModel::Services& services, PlayerWidget::OutputFactory makeOutput);
// The desktop's notifications, for failures of exports whose window has closed (the desktop's
// notification server unless another is given; none: the failure is only logged).
void useNotifications(Notifications* notifications);
Notifications*& desktopNotifications();
// Empties the private folder of prepared share and post files (at start).
void clearPreparedFiles();

} // namespace PreviewWindow

} // namespace tocka
