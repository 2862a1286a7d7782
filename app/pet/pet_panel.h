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

// The speech bubble: draws the line and names it for assistive tools. A line fades in with an
// ease-out of kInSeconds, scaling up from 0.9 about its centre, and goes again the same way with
// an ease-in of kOutSeconds; frames run at the screen's rate only meanwhile. Without `animated`
// (an opaque, shaped panel, where faint pixels cannot show) it comes and goes at once.
class PetBubbleView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInSeconds = 0.2;
    static constexpr double kOutSeconds = 0.25;

    PetBubbleView(QWidget* parent, const Clock& clock, bool animated);
    // A line shows it; none lets the shown one go.
    void setLine(const std::optional<std::string>& line, double size);
    const std::optional<std::string>& line() const { return line_; }
    // How far the bubble is there now: 0 gone, 1 fully shown.
    double shown() const;
    bool animating() const { return frames_.isActive(); }

signals:
    // A line that went has faded out and the bubble is hidden.
    void gone();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void frame();

    const Clock& clock_;
    const bool animated_;
    std::optional<std::string> line_;
    std::string drawn_; // the line drawn, kept while it fades out
    double size_ = 96;
    PetFlagTrack shown_;
    QTimer frames_;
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
