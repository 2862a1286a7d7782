#pragma once
// The General pane: the settings that concern the whole app. The master switch, open at login
// (tocka's XDG autostart entry), the master hot key with its recorder (and the desktop's
// refusal, when it refused the combination), whether tocka hears clicks and what stops it, and
// the anonymous counters. Preferences are written at once through the store; the login item is
// read from the disk when the pane is made and after each change through its toggle.

#include <QWidget>

#include "app/settings/pane_context.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tocka {

class HotKeyRecorder;
class NoteText;

class GeneralPane : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLoginErrorPrefix = "tocka could not change the login item: ";

    explicit GeneralPane(PaneContext& context, QWidget* parent = nullptr);

    void setLaunchAtLogin(bool on);
    // Reads again whether the pointer tap runs and shows it.
    void refreshTapRunning();

    QCheckBox* loginToggle() const { return login_; }
    NoteText* loginError() const { return loginError_; }
    HotKeyRecorder* hotKeyRecorder() const { return recorder_; }
    QLabel* permissionText() const { return permissionText_; }
    QPushButton* fixButton() const { return fix_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    PaneContext context_;
    QCheckBox* login_ = nullptr;
    NoteText* loginError_ = nullptr;
    HotKeyRecorder* recorder_ = nullptr;
    QLabel* permissionIcon_ = nullptr;
    QLabel* permissionText_ = nullptr;
    NoteText* permissionReason_ = nullptr;
    QPushButton* fix_ = nullptr;
};

} // namespace tocka
