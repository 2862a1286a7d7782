/*
 * Builds, places and paints two small overlay windows that let clicks through. showCopied,
 * showMessage and showAt store the new content first, then measure it with sizeHint, convert the
 * pointer from device pixels to points and ask origin for a corner, so content has to be set
 * before placement. The toast then runs on its own: a single-shot timer starts a fade of the
 * window opacity, and the end of the fade hides it. The loupe has no timer and shows the last
 * image given to it. Both painters repeat the arithmetic of their sizeHint, so the two must change
 * together.
 */
#include "app/tools/color_picker/color_overlays.h"

#include <algorithm>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "platform/linux/x11_compositor.h"

namespace tocka {

namespace {

constexpr int kToastPaddingX = 10;
constexpr int kToastPaddingY = 7;
constexpr int kToastSpacing = 8;
constexpr int kToastRadius = 9;
constexpr int kSwatchRadius = 4;
constexpr int kLoupeTextHeight = 22;

// Falls back to 1 without a primary screen or with a ratio that isn't positive, so the conversions
// below can divide by it.
double devicePixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    return ratio > 0 ? ratio : 1.0;
}

// Null only when the list is empty. The result points into `screens`, so it is valid only while
// that list lives unchanged.
const ScreenInfo* screenFor(QPoint pointer, const QList<ScreenInfo>& screens) {
    for (const ScreenInfo& screen : screens)
        if (screen.frame.contains(pointer)) return &screen;
    return screens.isEmpty() ? nullptr : &screens.first();
}

QColor qColor(const PickedColor& color) { return QColor::fromRgbF(float(color.red), float(color.green), float(color.blue), float(color.alpha)); }

} // namespace

// Fractions are cut off, so a round trip can lose a pixel: at a ratio of 1.5, device 101 becomes
// 67, and 67 goes back to 100. The primary screen's ratio is applied to the whole desktop.
QPoint logicalFromDevice(QPoint device) {
    const double ratio = devicePixelRatio();
    return QPoint(int(device.x() / ratio), int(device.y() / ratio));
}

QPoint deviceFromLogical(QPoint logical) {
    const double ratio = devicePixelRatio();
    return QPoint(int(logical.x() * ratio), int(logical.y() * ratio));
}

void makeClickThroughOverlay(QWidget& window) {
    // Qt hides a visible widget when its window flags change, so this belongs before the first
    // show; both overlays call it from their constructors.
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                          Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_TransparentForMouseEvents);
    window.setFocusPolicy(Qt::NoFocus);
    // Without a compositor a translucent window shows garbage where it should be clear: the
    // panel is then drawn opaque, square corners and all.
    window.setAttribute(Qt::WA_TranslucentBackground, compositorRunning());
}

// ---------------------------------------------------------------------------------- ColorToast

ColorToast::ColorToast(QWidget* parent) : QWidget(parent), fade_(this, "windowOpacity") {
    makeClickThroughOverlay(*this);
    setAccessibleName(QStringLiteral("Copied"));
    setWindowTitle(QStringLiteral("Colour copied"));
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kVisibleMs);
    connect(&hideTimer_, &QTimer::timeout, this, &ColorToast::fadeOut);
    fade_.setDuration(kFadeMs);
    fade_.setEndValue(0.0);
    connect(&fade_, &QPropertyAnimation::finished, this, [this] {
        // A toast shown meanwhile made the panel opaque again and stays.
        if (windowOpacity() == 0.0) hide();
    });
}

QPoint ColorToast::origin(QPoint pointer, QSize size, const QList<ScreenInfo>& screens) {
    int x = pointer.x() + kPointerOffset;
    int y = pointer.y() + kPointerOffset;
    const ScreenInfo* screen = screenFor(pointer, screens);
    if (!screen) return QPoint(x, y);
    const QRect v = screen->visibleFrame();
    // Edges are computed as start plus size because QRect::right() and bottom() lie one short of
    // that.
    const int left = v.x(), top = v.y(), right = v.x() + v.width(), bottom = v.y() + v.height();
    const int w = size.width(), h = size.height();
    x = std::max(x, left + kEdgeMargin);
    // With a work area of 1920 × 1040 at the origin, a 120 × 50 toast and the pointer at (1900,
    // 1030), the first proposal is (1914, 1044). Its bottom, 1094, is past 1032, so y becomes 1030
    // - 14 - 50 = 966, and the right edge then pulls x back to 1920 - 120 - 8 = 1792.
    if (y + h > bottom - kEdgeMargin) y = pointer.y() - kPointerOffset - h; // above the pointer instead
    x = std::min(x, right - w - kEdgeMargin);
    y = std::min(y, bottom - kEdgeMargin - h);
    // Checked after the bottom edge, so a toast taller than the work area keeps its top, where the
    // heading is, in view.
    if (y < top + kEdgeMargin) y = top + kEdgeMargin;
    return QPoint(x, y);
}

QFont ColorToast::headingFont() const {
    QFont f = font();
    // The point size is -1 for a font set in pixels; such a font is left unscaled.
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.8);
    return f;
}

QFont ColorToast::textFont() const {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (font().pointSizeF() > 0) f.setPointSizeF(font().pointSizeF() * 0.95);
    return f;
}

QSize ColorToast::sizeHint() const {
    const QFontMetrics headingMetrics(headingFont());
    const QFontMetrics textMetrics(textFont());
    const int textWidth = std::max(headingMetrics.horizontalAdvance(heading_), textMetrics.horizontalAdvance(text_));
    // One point separates the two lines; paintEvent uses the same sum to centre them.
    const int textHeight = headingMetrics.height() + 1 + (text_.isEmpty() ? 0 : textMetrics.height());
    const int swatch = color_ ? kSwatchSize + kToastSpacing : 0;
    return QSize(2 * kToastPaddingX + swatch + textWidth, 2 * kToastPaddingY + std::max(textHeight, color_ ? kSwatchSize : 0));
}

void ColorToast::showCopied(const QString& text, const PickedColor& color, QPoint pointer,
                            const QList<ScreenInfo>& screens) {
    heading_ = QStringLiteral("Copied");
    text_ = text;
    color_ = color;
    setAccessibleDescription(text);
    present(pointer, screens);
}

void ColorToast::showMessage(const QString& message, QPoint pointer, const QList<ScreenInfo>& screens) {
    heading_ = message;
    // Dropping the text and colour of an earlier copy takes away the second line and the swatch,
    // in both the measured size and the painting.
    text_.clear();
    color_.reset();
    setAccessibleDescription(message);
    present(pointer, screens);
}

void ColorToast::present(QPoint pointer, const QList<ScreenInfo>& screens) {
    // Placed in points, the screens' units and the window's.
    const QSize logicalSize = sizeHint();
    const QPoint corner = origin(logicalFromDevice(pointer), logicalSize, screens);
    // A fade still running would overwrite the full opacity set below at its next step, so it is
    // stopped first. Stopping it early doesn't emit finished, so the toast isn't hidden.
    fade_.stop();
    setGeometry(QRect(corner, logicalSize));
    setWindowOpacity(1.0);
    show();
    update();
    // Starting a running timer restarts it, which gives each new toast its full time.
    hideTimer_.start();
}

void ColorToast::fadeOut() {
    fade_.stop();
    fade_.setStartValue(windowOpacity());
    fade_.start();
}

void ColorToast::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    // The half-point inset puts the middle of the one-wide outline on pixel centres at a ratio of
    // 1, so it is drawn crisp and not cut off at the window's edge.
    panel.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kToastRadius, kToastRadius);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(testAttribute(Qt::WA_TranslucentBackground) ? 0.94f : 1.0f);
    p.fillPath(panel, fill);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.15f);
    p.setPen(QPen(edge, 1));
    p.drawPath(panel);

    int x = kToastPaddingX;
    const QFontMetrics headingMetrics(headingFont());
    const QFontMetrics textMetrics(textFont());
    if (color_) {
        const QRectF swatch(x + 0.5, (height() - kSwatchSize) / 2.0 + 0.5, kSwatchSize - 1, kSwatchSize - 1);
        QPainterPath shape;
        shape.addRoundedRect(swatch, kSwatchRadius, kSwatchRadius);
        p.fillPath(shape, qColor(*color_));
        QColor stroke = palette().color(QPalette::WindowText);
        stroke.setAlphaF(0.25f);
        p.setPen(QPen(stroke, 1));
        p.drawPath(shape);
        x += kSwatchSize + kToastSpacing;
    }
    const int textHeight = headingMetrics.height() + 1 + (text_.isEmpty() ? 0 : textMetrics.height());
    int y = (height() - textHeight) / 2;
    QColor secondary = palette().color(QPalette::WindowText);
    // The heading is dimmed only above a copied text; a message on its own keeps full strength.
    if (!text_.isEmpty()) secondary.setAlphaF(0.6f);
    p.setPen(secondary);
    p.setFont(headingFont());
    p.drawText(QRect(x, y, width() - x - kToastPaddingX, headingMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               heading_);
    if (!text_.isEmpty()) {
        y += headingMetrics.height() + 1;
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(textFont());
        p.drawText(QRect(x, y, width() - x - kToastPaddingX, textMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   textMetrics.elidedText(text_, Qt::ElideRight, width() - x - kToastPaddingX));
    }
}

// ---------------------------------------------------------------------------------- ColorLoupe

ColorLoupe::ColorLoupe(QWidget* parent) : QWidget(parent) {
    makeClickThroughOverlay(*this);
    // Has to follow the helper, which may have turned translucency on. The loupe fills its whole
    // rectangle and needs none.
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAccessibleName(QStringLiteral("Colour loupe"));
    setWindowTitle(QStringLiteral("Colour loupe"));
}

QRect ColorLoupe::sampledArea(QPoint pointer) {
    // The pointer's pixel plus 6 on each side, 13 × 13 in all: for x = 100 the columns run from 94
    // to 106.
    return QRect(pointer - QPoint(kRadius, kRadius), QSize(2 * kRadius + 1, 2 * kRadius + 1));
}

QSize ColorLoupe::sizeHint() const {
    // 13 pixels × 9 plus a frame line on each side makes 119; the strip for the hex text brings
    // the height to 141.
    const int side = (2 * kRadius + 1) * kZoom + 2;
    return QSize(side, side + kLoupeTextHeight);
}

QPoint ColorLoupe::origin(QPoint pointer, QSize size, const QList<ScreenInfo>& screens) {
    return originBeside(QRect(pointer, QSize(1, 1)), size, screens, kGap);
}

QPoint ColorLoupe::originBeside(const QRect& keepClear, QSize size, const QList<ScreenInfo>& screens, int gap) {
    int x = keepClear.right() + gap;
    int y = keepClear.bottom() + gap;
    if (const ScreenInfo* screen = screenFor(keepClear.center(), screens)) {
        // The full frame counts here, not the work area the toast keeps to. On a 1920-wide screen
        // with the pointer at x = 1900, a 119-wide loupe proposed at 1924 would end at 2043, so it
        // flips to 1900 - 24 - 119 = 1757. Each axis flips independently.
        const QRect f = screen->frame;
        if (x + size.width() > f.x() + f.width()) x = keepClear.left() - gap - size.width();
        if (y + size.height() > f.y() + f.height()) y = keepClear.top() - gap - size.height();
    }
    return QPoint(x, y);
}

void ColorLoupe::showAt(QPoint pointer, const QImage& pixels, const QList<ScreenInfo>& screens) {
    pixels_ = pixels;
    const QSize logicalSize = sizeHint();
    setGeometry(QRect(origin(logicalFromDevice(pointer), logicalSize, screens), logicalSize));
    if (!isVisible()) show();
    update();
}

void ColorLoupe::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int side = (2 * kRadius + 1) * kZoom;
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!pixels_.isNull()) {
        // Smoothing would blend neighbouring pixels; without it each one stays a sharp 9 × 9
        // block.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRect(1, 1, side, side), pixels_);
    }
    p.setPen(QPen(palette().color(QPalette::WindowText), 1));
    p.drawRect(QRect(0, 0, side + 1, side + 1));
    // The picked pixel, framed in both light and dark so it shows on any colour.
    const QRect centre(1 + kRadius * kZoom, 1 + kRadius * kZoom, kZoom - 1, kZoom - 1);
    // The centre block starts at 1 + 6 × 9 = 55. A one-wide pen draws a rectangle one pixel larger
    // than its size, hence kZoom - 1: the white frame runs along the block's own border pixels,
    // the black one just outside it.
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(centre.adjusted(-1, -1, 1, 1));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(centre);
    // An image too small to have a pixel at (kRadius, kRadius) gets no hex text.
    if (!pixels_.isNull() && pixels_.width() > kRadius && pixels_.height() > kRadius) {
        const QColor c(pixels_.pixel(kRadius, kRadius));
        const PickedColor picked(c.redF(), c.greenF(), c.blueF(), 1.0);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        p.drawText(QRect(0, side + 2, width(), kLoupeTextHeight - 2), Qt::AlignCenter,
                   QString::fromStdString(picked.hex()));
    }
}

} // namespace tocka
