#pragma once
// The pet's panel: a frameless tool window that never takes focus, holding the companion at its
// bottom centre and the speech bubble above it. Only the companion's square and the bubble take
// pointer input; a click on the clear rest reaches the window below. Without a compositor the
// panel is opaque and shaped to its drawn pixels.
//
// A press on the companion starts the window manager's move; where the window manager offers
// none, the panel follows the pointer until the release.

#include <optional>
#include <string>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/pet/companion_view.h"

namespace tocka {

class PetWindowController;

// The speech bubble: draws the line and names it for assistive tools.
class PetBubbleView final : public QWidget {
    Q_OBJECT
public:
    explicit PetBubbleView(QWidget* parent);
    void setLine(const std::optional<std::string>& line, double size);
    const std::optional<std::string>& line() const { return line_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::string> line_;
    double size_ = 96;
};

class PetPanel final : public QWidget {
    Q_OBJECT
public:
    // How long the panel must stay put before a move counts as ended.
    static constexpr int kMoveSettleMs = 250;
    // Alpha (0...255) from which a pixel shows on the shaped, opaque panel.
    static constexpr int kShapeAlphaThreshold = 48;

    PetPanel(PetWindowController& owner, const Clock& clock, bool translucent, double size);

    // round(2.2 s) by round(1.9 s): 211 × 182 at 96.
    static QSize panelSize(double size);

    CompanionView* view() const { return view_; }
    PetBubbleView* bubbleView() const { return bubble_; }
    bool translucent() const { return translucent_; }
    void setCompanionSize(double size);
    void setBubble(const std::optional<std::string>& line);
    // The companion's square, in panel coordinates.
    QRect squareRect() const;
    // Takes the window manager's states and the input shape; call once shown.
    void applyDesktopStates(bool above);
    void updateInputShape();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutChildren();
    void reshape();

    QPointer<PetWindowController> owner_; // the panel may outlive its owner until deleted
    const bool translucent_;
    double size_;
    CompanionView* view_;
    PetBubbleView* bubble_;
    std::optional<QPoint> followGrab_; // the pointer's offset from the panel while following
    bool pressed_ = false;
    QPoint pressAt_;
    QTimer moveSettle_;
    QTimer reshapeSoon_;
    bool reshaping_ = false;
    QRegion shape_;
};

} // namespace tocka
