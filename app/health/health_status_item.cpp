/*
 * Keeps a tray icon in step with the sampler's history. Each changed signal leads to render(),
 * which collects the newest CPU values, has drawGraph() paint them once for each icon size and
 * gives the finished set to the tray icon. drawGraph() is static and reads no member, so a graph
 * can be drawn without a tray icon. The sampler is held by reference and must outlive the item.
 */
#include "app/health/health_status_item.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "app/health/health_sampler.h"
#include "app/shell/status_menu.h"
#include "core/health/health_samples.h"

namespace tocka {

HealthStatusItem::HealthStatusItem(HealthSampler& sampler, std::function<void()> open, QObject* parent)
    : QObject(parent), sampler_(sampler), open_(std::move(open)) {
    icon_ = new QSystemTrayIcon(this);
    icon_->setToolTip(QString::fromLatin1(kToolTip));
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            if (open_) open_();
        }
    });
    connect(&sampler_, &HealthSampler::changed, this, [this] { render(); });
    // Drawn once before show(), so the icon has a picture without waiting for the next sample.
    render();
    icon_->show();
}

HealthStatusItem::~HealthStatusItem() { icon_->hide(); }

QImage HealthStatusItem::drawGraph(const std::vector<double>& values, int side, QColor ink) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double unit = side / 16.0; // the drawing is laid out on a 16-point square
    QColor frame = ink;
    frame.setAlphaF(0.25);
    p.setPen(QPen(frame, unit));
    p.setBrush(Qt::NoBrush);
    // The pen is one unit wide and centred on its path, so the half-unit inset keeps the whole
    // stroke inside the image: with side 32 the unit is 2 and the path runs from 1 to 31.
    p.drawRoundedRect(QRectF(0.5 * unit, 0.5 * unit, side - unit, side - unit), 3 * unit, 3 * unit);
    const double inset = 2 * unit, plot = side - 2 * inset;
    const auto points = Sparkline::points(values, kSlots, plot, plot);
    if (points.empty()) return image;
    QPainterPath area;
    area.moveTo(points.front().x + inset, side - inset);
    for (const auto& pt : points) area.lineTo(pt.x + inset, pt.y + inset);
    area.lineTo(points.back().x + inset, side - inset);
    area.closeSubpath();
    QColor fill = ink;
    fill.setAlphaF(0.35);
    p.fillPath(area, fill);
    QPainterPath line;
    line.moveTo(points.front().x + inset, points.front().y + inset);
    for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i].x + inset, points[i].y + inset);
    p.strokePath(line, QPen(ink, 1.2 * unit, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    return image;
}

void HealthStatusItem::render() {
    const auto& history = sampler_.history();
    std::vector<double> values;
    // Compared before subtracting because the sizes are unsigned: 40 points start at index 4, 10
    // points start at 0.
    const std::size_t from = history.size() > std::size_t(kSlots) ? history.size() - kSlots : 0;
    for (std::size_t i = from; i < history.size(); ++i) values.push_back(history[i].cpu);
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(drawGraph(values, side, StatusMenuController::panelInk())));
    icon_->setIcon(icon);
}

} // namespace tocka
