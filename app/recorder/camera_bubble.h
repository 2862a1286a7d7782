#pragma once
// The camera bubble of a recording: the live camera, mirrored, in a round floating window at the
// bottom-left corner of the recorded region. It never takes the focus, floats above other
// windows on every desktop, and the user can drag it anywhere; every show places it anew.
// Without a camera, or with one that cannot be opened, there is simply no bubble.
//
// The window and the fields belong to the main thread; frames arrive on the camera's own thread
// and only the newest one is handed over. The camera is closed off the main thread: a device that
// stalls never holds up the end of a recording.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "platform/ports/camera.h"
#include "platform/ports/screens.h"

namespace tocka {

// The round window itself.
class CameraBubbleWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 180;
    static constexpr int kBorder = 3;
    static constexpr QRgb kBorderColor = 0xFFFBF7F0;

    explicit CameraBubbleWindow(QWidget* parent = nullptr);

    // Shows `frame` mirrored (as in a mirror), filling the circle.
    void setFrame(const QImage& frame);
    const QImage& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage frame_;
    std::optional<QPoint> grab_; // where the pointer took the window, in its own coordinates
};

class CameraBubble : public QObject {
    Q_OBJECT
public:
    static constexpr int kMargin = 24;

    // Makes the camera for each show; the camera lives while the bubble is shown.
    using CameraFactory = std::function<std::unique_ptr<Camera>()>;

    explicit CameraBubble(CameraFactory makeCamera, QObject* parent = nullptr);
    ~CameraBubble() override;

    // The bubble's top-left corner for a recording of `screen` (the whole visible part of it, or
    // `area` in the screen's own points, top-left origin), in desktop points.
    static QPoint placement(const ScreenInfo& screen, const std::optional<QRect>& area);

    // Opens the camera and shows the bubble once it opened; nothing when already shown, when
    // there is no camera or when it cannot be opened.
    void show(const ScreenInfo& screen, const std::optional<QRect>& area);
    // Hides the bubble at once and closes the camera on a thread of its own; safe when nothing
    // is shown.
    void hide();

    CameraBubbleWindow* window() const { return panel_; }

private:
    // Where the camera's thread leaves frames for the main thread. Closed when the bubble hides:
    // a camera still stopping reaches the bubble no more.
    struct Mailbox {
        std::mutex lock;
        bool closed = false;
        QImage pending;      // the newest frame not yet shown
        bool posted = false; // a hand-over is queued
    };

    void takeFrame();

    CameraFactory makeCamera_;
    QPointer<CameraBubbleWindow> panel_;
    std::unique_ptr<Camera> session_;
    std::shared_ptr<Mailbox> mailbox_;
};

} // namespace tocka
