#pragma once
// The battery health tool's settings pane: condition, capacity, cycles, charge and temperature;
// the charge reminders with their thresholds; the daily capacity history with its chart. It
// re-reads the battery when it shows and every 30 s while shown; it never records history or
// gives reminders itself.

#include <QTimer>
#include <QWidget>

#include "app/settings/controls/coalesced_refresh.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace tocka {

class BatteryHealthTool;
class Card;
class HealthBar;
class HealthSparkline;
class HealthTile;
class NoteText;
class Toggle;

class BatteryHealthPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 30'000;

    explicit BatteryHealthPane(BatteryHealthTool& tool, QWidget* parent = nullptr);

    // The history line's texts for the samples at hand ("2025-03-01 to 2025-03-02" and
    // "-1 points over 2 days"); empty when not shown.
    QString rangeText() const;
    QString changeText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void refresh();
    void confirmClear();

    BatteryHealthTool& tool_;
    QTimer timer_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};

    Card* noBattery_ = nullptr;
    NoteText* noBatteryText_ = nullptr;
    QWidget* details_ = nullptr;
    HealthTile* capacityTile_ = nullptr;
    HealthTile* conditionTile_ = nullptr;
    HealthTile* cyclesTile_ = nullptr;
    HealthTile* chargeTile_ = nullptr;
    HealthTile* temperatureTile_ = nullptr;
    HealthTile* fullTile_ = nullptr;
    HealthBar* capacityBar_ = nullptr;
    NoteText* capacityText_ = nullptr;
    Toggle* reminders_ = nullptr;
    QWidget* steppers_ = nullptr;
    QSpinBox* high_ = nullptr;
    QSpinBox* low_ = nullptr;
    QLabel* highLabel_ = nullptr;
    QLabel* lowLabel_ = nullptr;
    NoteText* denied_ = nullptr;
    NoteText* noChanges_ = nullptr;
    Toggle* historyToggle_ = nullptr;
    QWidget* historyBody_ = nullptr;
    HealthSparkline* sparkline_ = nullptr;
    QWidget* chartRow_ = nullptr;
    QLabel* range_ = nullptr;
    QLabel* change_ = nullptr;
    NoteText* historyNote_ = nullptr;
    QPushButton* clear_ = nullptr;
};

} // namespace tocka
