/*
 * Paints the icon over the whole fixed square; the accessible name gives assistive tools the words
 * a painting lacks.
 */
#include "app/shell/app_icon_view.h"

#include <QPainter>

#include "render/icons/app_icon.h"

namespace tocka {

AppIconView::AppIconView(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("tocka icon"));
}

void AppIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintAppIcon(painter, QRectF(rect()));
}

} // namespace tocka
