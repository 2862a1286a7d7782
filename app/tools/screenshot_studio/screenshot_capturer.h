#pragma once
// One screenshot from start to finish: an area dragged on a screen, a clicked window, or the
// screen under the pointer, in device pixels with the screen's scale, without the pointer.
// tocka's floating windows (ripples, glow, pet, camera bubble) are hidden while the picture is
// taken (made transparent where a compositor runs, unmapped where none does); the grab waits 120 ms from the moment the X server confirms the overlays and those
// windows are off the screen (the screen mode waits only when one of them showed something: an
// overlay that stays mapped but clear, such as the ripples between clicks, does not count).
//
// At most one capture runs; a request while one runs is ignored. Main thread only.

#include <functional>
#include <optional>
#include <variant>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include "app/recorder/area_selection.h"
#include "app/tools/screenshot_studio/window_picker.h"

namespace tocka {

class ScreenCapture;
class Screens;

enum class ScreenshotCaptureMode { area, window, screen };

struct ScreenshotCapture {
    QImage image;
    double scale = 1; // device pixels per point
};

class ScreenshotCapturer : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 120;
    // How long a key's own grab (the hot key just pressed) may keep the keyboard before another
    // program's hold is assumed.
    static constexpr int kInputWaitMs = 1500;
    static constexpr int kUnmapWaitMs = 1000;
    static constexpr double kMaximumMegapixels = 256;

    static QString noDisplayText() { return QStringLiteral("tocka could not find that display."); }
    static QString noWindowsText() { return QStringLiteral("There are no windows on screen to capture."); }
    static QString windowGoneText() { return QStringLiteral("That window closed before it could be captured."); }
    static QString inputHeldText() { return QStringLiteral("Another program is holding the keyboard or mouse. Try again."); }
    static QString tooLargeText() {
        return QStringLiteral("That area is larger than 256 megapixels, too large to capture.");
    }

    struct Services {
        Screens* screens = nullptr;
        ScreenCapture* capture = nullptr;
        std::function<bool()> compositor;                        // translucent windows work
        std::function<int(const std::vector<quint32>&)> stillShown; // of these X windows
        std::function<QPoint()> pointer;                         // points of the desktop
    };

    // Nothing (cancelled or busy), the capture, or a message ready to show.
    using Outcome = std::variant<std::monostate, ScreenshotCapture, QString>;
    using Completion = std::function<void(Outcome)>;

    explicit ScreenshotCapturer(Services services, QObject* parent = nullptr);
    ~ScreenshotCapturer() override;

    void capture(ScreenshotCaptureMode mode, Completion completion);
    bool busy() const { return busy_; }

    AreaSelectionController& areaSelector() { return *area_; }
    WindowPicker& windowPicker() { return *picker_; }
    static AreaSelectionLook areaLook();

private:
    void watchInput(std::function<std::vector<SelectionView*>()> views, std::function<void()> cancel);
    void pickArea();
    void pickWindow();
    void takeScreen();
    // Hides the floating windows, waits for them and `overlays` to leave the screen and the
    // settle time (none when nothing was shown and `alwaysSettle` is false), then grabs.
    void grabAfterSettling(std::vector<quint32> overlays, bool alwaysSettle, std::function<Outcome()> grab);
    void finish(Outcome outcome);
    void hideFloatingWindows();
    void restoreFloatingWindows();
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::optional<ScreenInfo> screenNamed(const ScreenInfo& screen) const;
    Outcome grabArea(const ScreenInfo& screen, const QRect& points);

    Services services_;
    AreaSelectionController* area_;
    WindowPicker* picker_;
    bool busy_ = false;
    bool inputRefused_ = false;
    Completion completion_;
    ScreenshotCaptureMode mode_ = ScreenshotCaptureMode::area;
    std::vector<QPointer<QWidget>> hidden_;
    std::vector<std::pair<QPointer<QWidget>, double>> faded_; // with their opacity before
    // Whether a faded window drew something lately (an idle, clear overlay does not).
    bool fadedShowedSomething_ = false;
    bool hiding_ = false;
    QTimer poll_;
};

} // namespace tocka
