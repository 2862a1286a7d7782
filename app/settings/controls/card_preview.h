#pragma once
// CardPreview: a share card shown small in a pane. The card's own drawing at its full canvas
// size is scaled by `scale` into a frame of canvas × scale and clipped to a rounded rectangle
// (radius 8), so the preview is the exported image, only smaller. The scaled picture is drawn
// once per change at the screen's scale and kept: exposing or scrolling the page only copies it.

#include <functional>

#include <QImage>
#include <QSize>
#include <QWidget>

class QPainter;

namespace tocka {

class CardPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 8;

    // Draws the card into the rectangle (0, 0, canvas) of the painter's coordinates.
    using Drawing = std::function<void(QPainter& painter)>;

    explicit CardPreview(const QString& accessibleName, QWidget* parent = nullptr);

    // Shows a card of `canvas` pixels at `scale`; the frame takes the scaled size (rounded up).
    // The picture is drawn again at the next paint.
    void setCard(QSize canvas, double scale, Drawing drawing);
    // Draws the same card again at the next paint (its data changed).
    void redraw();

    QSize canvas() const { return canvas_; }
    double scale() const { return scale_; }
    // Whether the kept picture is out of date (drawn at the next paint).
    bool stale() const { return picture_.isNull(); }
    // The frame's size for a canvas at a scale: canvas × scale, rounded up.
    static QSize frameSize(QSize canvas, double scale);

    QSize sizeHint() const override { return frameSize(canvas_, scale_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage draw(qreal pixelRatio) const;

    QSize canvas_;
    double scale_ = 1;
    Drawing drawing_;
    QImage picture_; // the scaled card at the last paint's pixel ratio; null when stale
};

} // namespace tocka
