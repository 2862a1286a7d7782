#pragma once
// The CPU graph in the panel: a second tray icon drawing the processor load of the last 36
// history points (about six minutes) as an area and a line in the panel's ink, inside a thin
// frame. Tray icons are square here, so the 36 slots fit the square. A click opens the System
// Health window. It exists while the health monitor's graph setting is on.

#include <functional>
#include <vector>

#include <QImage>
#include <QObject>

class QSystemTrayIcon;

namespace tocka {

class HealthSampler;

class HealthStatusItem : public QObject {
    Q_OBJECT
public:
    static constexpr int kSlots = 36;
    static constexpr const char* kToolTip = "tocka System Health: CPU, last few minutes";

    HealthStatusItem(HealthSampler& sampler, std::function<void()> open, QObject* parent = nullptr);
    ~HealthStatusItem() override;

    // The graph of `values` (fractions) as a square image of `side` pixels in `ink`.
    static QImage drawGraph(const std::vector<double>& values, int side, QColor ink);

private:
    void render();

    HealthSampler& sampler_;
    std::function<void()> open_;
    QSystemTrayIcon* icon_ = nullptr;
};

} // namespace tocka
