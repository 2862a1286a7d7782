#pragma once
// The settings pane of keep awake, four cards: the state with the session buttons and the
// display switch; the hot key and its session length; the automatic rules (mains power, the
// watched apps with "Add App…"); lid-closed mode, which asks before it takes logind's lock and
// lists the other programs that block sleep or hold the lid. While a timed session runs the
// status line counts down. Everything lives in the controller and its settings, so the pane and
// the status menu always agree.

#include <vector>

#include <QTimer>
#include <QWidget>

#include "core/keep_awake/lid_closed_command.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class KeepAwakeController;
class NoteText;
class Toggle;

class KeepAwakePane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCountdownMs = 1000;
    // Rows shown for the watched apps; the rest are counted.
    static constexpr int kMaxAppRows = 200;

    explicit KeepAwakePane(KeepAwakeController& controller, QWidget* parent = nullptr);

    // The chooser of "Add App…": the chosen desktop ids, empty when cancelled. Replaceable in tests.
    using ChooseApps = std::function<std::vector<QString>(QWidget* parent)>;
    static ChooseApps chooseApps;
    // The lid-closed question; true to go on. Replaceable in tests.
    using ConfirmLidClosed = std::function<bool(QWidget* parent)>;
    static ConfirmLidClosed confirmLidClosed;

    void addApps(const std::vector<QString>& ids);
    void removeApp(const QString& id);
    // Reads logind's lock list again for the lid card.
    void refreshSleepState();

    QLabel* statusLabel() const { return status_; }
    NoteText* holdErrorText() const { return holdError_; }
    QPushButton* turnOffButton() const { return turnOff_; }
    Toggle* lidSwitch() const { return lidSwitch_; }
    NoteText* lidErrorText() const { return lidError_; }
    NoteText* holdersText() const { return holders_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildApps();

    KeepAwakeController& controller_;
    QLabel* icon_ = nullptr;
    QLabel* status_ = nullptr;
    NoteText* holdError_ = nullptr;
    QPushButton* turnOff_ = nullptr;
    QVBoxLayout* appRows_ = nullptr;
    std::vector<std::string> shownApps_;
    bool appsShown_ = false;
    Toggle* lidSwitch_ = nullptr;
    NoteText* lidError_ = nullptr;
    NoteText* holders_ = nullptr;
    SleepBlockReading sleepReading_;
    QString sleepError_;
    QTimer countdown_;
};

} // namespace tocka
