#pragma once
// The round 3, 2, 1 before a recording starts: a small frameless window in the middle of the
// recorded screen or area, above everything, that clicks pass through. 3 shows at once, 2 after
// 0.8 s, 1 after 1.6 s; the window goes at 2.4 s and the completion runs 0.12 s later. A started
// countdown cannot be stopped: it always closes and always calls its completion once.
//
// Main thread only.

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace tocka {

class CountdownView : public QWidget {
    Q_OBJECT
public:
    explicit CountdownView(bool translucent, QWidget* parent = nullptr);
    int value() const { return value_; }
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int value_ = 3;
    bool translucent_ = true;
};

class CountdownController : public QObject {
    Q_OBJECT
public:
    static constexpr int kSide = 180;
    static constexpr int kStepMs = 800;
    static constexpr int kCompletionDelayMs = 120;

    // `compositor` says whether translucent windows show what lies below.
    explicit CountdownController(std::function<bool()> compositor = {}, QObject* parent = nullptr);
    ~CountdownController() override;

    // `screen` in desktop points; `area` within it (its own points, top-left origin).
    void run(const QRect& screen, const std::optional<QRect>& area, std::function<void()> completion);

    // The window while a countdown runs.
    CountdownView* window() const { return window_.data(); }

private:
    void tick(int next, std::function<void()> completion);

    std::function<bool()> compositor_;
    QPointer<CountdownView> window_;
};

} // namespace tocka
