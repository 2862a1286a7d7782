#pragma once
// The compact readout of processor, memory and disk at the top of the health monitor's tray
// items: three rows of a label, a small bar and a value, 250 × 74. Live sampling runs (without
// process detail, consumer "menu") only while it shows, that is while the menu is open.

#include <QWidget>
#include <QWidgetAction>

class QLabel;

namespace tocka {

class HealthBar;
class HealthSampler;

class HealthMenuSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 250;
    static constexpr int kHeight = 74;

    explicit HealthMenuSummary(HealthSampler& sampler, QWidget* parent = nullptr);
    ~HealthMenuSummary() override;

    // Each row's accessible text: "CPU: 25%", "Memory: 3.2 GB · Normal", "Disk: 61 GB free";
    // "<label>: measuring" before the first figures.
    QStringList rowTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    HealthSampler& sampler_;
    bool registered_ = false;
    struct Row {
        QWidget* widget;
        QLabel* value;
        HealthBar* bar;
    };
    Row rows_[3];
};

// The summary as a menu item.
class HealthMenuSummaryAction : public QWidgetAction {
    Q_OBJECT
public:
    explicit HealthMenuSummaryAction(HealthSampler& sampler, QObject* parent = nullptr);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    HealthSampler& sampler_;
};

} // namespace tocka
