/*
 * Draws a timed glow on top of each screen and takes it down again. flash() builds one Window per
 * non-empty screen, and each Window notes its own start time and repaints from the clock, so a
 * late or dropped frame changes smoothness but not the length of the animation. AgentGlow owns the
 * windows and ends them through a single delayed hide, which a generation number ties to the flash
 * that started it. The answer about the compositor is taken once per flash and decides between the
 * animated painting and the masked, solid one.
 */
#include "app/tools/agent_alerts/agent_glow.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/shell/app_services.h"
#include "app/shell/click_through_overlay.h"
#include "platform/linux/x11_compositor.h"
#include "platform/ports/screens.h"

namespace tocka {

namespace {

// `time` is a fraction of kDurationSeconds, not seconds: 0.12 stands for 0.24 s. Times must rise
// strictly, since opacityAt divides by the gap between neighbours.
struct Keyframe {
    double time;
    double value;
};
constexpr Keyframe kKeyframes[] = {{0.0, 0.0}, {0.12, 1.0}, {0.45, 0.75}, {0.6, 1.0}, {1.0, 0.0}};

// Without a compositor the window shows this deep a frame of the screen: the rim and the middle
// band.
constexpr int kBandsOnlyDepth = 18;
// Has to stay below kBandsOnlyDepth, or no middle band is left: with 6 and 18, the middle band
// shows 12 px wide inside the rim.
constexpr int kBandsOnlyRimDepth = 6;

} // namespace

double AgentGlow::opacityAt(double t) {
    const double x = t / kDurationSeconds;
    // Written as a negated test so that NaN also ends here with 0.
    if (!(x > 0) || x >= 1) return 0;
    for (std::size_t i = 1; i < std::size(kKeyframes); ++i) {
        const Keyframe& a = kKeyframes[i - 1];
        const Keyframe& b = kKeyframes[i];
        // The first keyframe at or after x closes the segment. For t = 0.57, x is 0.285, halfway
        // from 0.12 to 0.45, so the result is 1 - 0.25 / 2 = 0.875.
        if (x <= b.time) return a.value + (b.value - a.value) * (x - a.time) / (b.time - a.time);
    }
    return 0;
}

class AgentGlow::Window final : public QWidget {
public:
    Window(const QColor& color, bool translucent, const Clock& clock)
        : QWidget(nullptr, clickThroughOverlayFlags()),
          color_(color), translucent_(translucent), clock_(clock), start_(clock.uptime()) {
        setUpClickThroughOverlay(this, translucent, QStringLiteral("tocka agent glow"));
        if (translucent_) {
            frames_.setInterval(kFrameIntervalMs);
            QObject::connect(&frames_, &QTimer::timeout, this, [this] { update(); });
        }
    }

    void place(const QRect& frame, double pixelRatio) {
        // Zero, negative, infinite and NaN ratios count as 1, which keeps the division below
        // meaningful.
        const double ratio = pixelRatio > 0 && std::isfinite(pixelRatio) ? pixelRatio : 1.0;
        // Only the size is divided by the ratio; the top-left corner is used as given. A frame of
        // 3840x2160 pixels at ratio 2 gives a window of 1920x1080.
        setGeometry(QRect(frame.topLeft(), QSize(int(std::lround(frame.width() / ratio)),
                                                 int(std::lround(frame.height() / ratio)))));
        if (!translucent_) {
            const QRect all(QPoint(0, 0), size());
            // Cutting the middle out of the window's shape is what keeps the screen visible there,
            // as nothing can be see-through in this mode. At 1920x1080 the hole is 1884x1044.
            setMask(QRegion(all) - QRegion(all.adjusted(kBandsOnlyDepth, kBandsOnlyDepth, -kBandsOnlyDepth,
                                                        -kBandsOnlyDepth)));
        }
    }

    void present() {
        show();
        raise();
        if (translucent_) frames_.start();
    }

    void dismiss() {
        frames_.stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect all = rect();
        if (!translucent_) {
            painter.fillRect(all, color_.lighter(135));
            const QRegion rim = QRegion(all) - QRegion(all.adjusted(kBandsOnlyRimDepth, kBandsOnlyRimDepth,
                                                                     -kBandsOnlyRimDepth, -kBandsOnlyRimDepth));
            // The lighter fill already covers the whole window; the clip limits the second fill to
            // the rim, so the middle band keeps the lighter shade.
            painter.setClipRegion(rim);
            painter.fillRect(all, color_);
            return;
        }
        // Source mode overwrites the old pixels with transparent ones. Blending a transparent
        // colour over them would leave the previous frame in place.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(all, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const double strength = opacityAt(clock_.uptime() - start_);
        if (strength <= 0) return;
        // Each band as nested one-pixel outlines: solid to its depth, then fading over its glow.
        for (const Band& band : kBands) {
            const int reach = int(std::ceil(band.depth + band.blur));
            for (int inset = 0; inset < reach; ++inset) {
                double alpha = band.alpha;
                if (inset >= band.depth) {
                    // Squaring makes the glow fall off quickly at first and softly at its end. For
                    // the haze at inset 54, fade is 1 - 18 / 36 = 0.5, so alpha drops from 0.18 to
                    // 0.045.
                    const double fade = 1.0 - (inset - band.depth) / band.blur;
                    alpha *= fade * fade;
                }
                if (alpha <= 0) continue;
                QColor c = color_;
                c.setAlphaF(float(std::clamp(alpha * strength, 0.0, 1.0)));
                painter.setPen(QPen(c, 1));
                // The extra 1 is needed because drawRect with a one-pixel pen covers one pixel
                // more than the rectangle's width and height.
                const QRect outline = all.adjusted(inset, inset, -inset - 1, -inset - 1);
                // Deeper outlines are smaller still, so a tiny window can end the band here.
                if (outline.width() <= 0 || outline.height() <= 0) break;
                painter.drawRect(outline);
            }
        }
    }

private:
    const QColor color_;
    const bool translucent_;
    const Clock& clock_;
    const double start_;
    QTimer frames_;
};

AgentGlow::AgentGlow(Screens& screens, const Clock& clock, std::function<bool()> compositorActive, QObject* parent)
    : QObject(parent), screens_(screens), clock_(clock), compositorActive_(std::move(compositorActive)) {}

// Defined here because destroying the unique_ptrs needs the complete Window type, which the header
// only declares.
AgentGlow::~AgentGlow() = default;

AgentGlow& AgentGlow::shared() {
    static AgentGlow* glow = new AgentGlow(AppServices::shared().screens());
    return *glow;
}

bool AgentGlow::bandsOnly() const {
    // Before the first flash the compositor is asked afresh on each call and the answer is not
    // stored.
    if (lastTranslucent_) return !*lastTranslucent_;
    return !(compositorActive_ ? compositorActive_() : compositorRunning());
}

// The pointers are borrowed: hide(), and so the next flash(), destroys the windows behind them.
std::vector<QWidget*> AgentGlow::windows() const {
    std::vector<QWidget*> out;
    for (const auto& window : windows_) out.push_back(window.get());
    return out;
}

void AgentGlow::hide() {
    for (const auto& window : windows_) window->dismiss();
    windows_.clear();
}

void AgentGlow::flash(const QColor& color) {
    hide();
    // The delayed hide below compares this number. With flashes at 0 s and 1 s, the first timer
    // fires at 2.1 s, finds generation 2 instead of 1 and does nothing; the second one hides at
    // 3.1 s.
    const int generation = ++generation_;
    const bool translucent = compositorActive_ ? compositorActive_() : compositorRunning();
    lastTranslucent_ = translucent;
    const QList<QScreen*> qtScreens = QGuiApplication::screens();
    for (const ScreenInfo& screen : screens_.screens()) {
        if (screen.frame.isEmpty()) continue;
        auto window = std::make_unique<Window>(color, translucent, clock_);
        double pixelRatio = 1.0;
        for (QScreen* qtScreen : qtScreens) {
            // Screens are paired by name to find the Qt screen and its ratio. Without a match the
            // window is still shown, with ratio 1.
            if (qtScreen->name() != screen.name) continue;
            window->setScreen(qtScreen);
            pixelRatio = qtScreen->devicePixelRatio();
        }
        window->place(screen.pixelFrame(), pixelRatio);
        window->present();
        windows_.push_back(std::move(window));
    }
    QPointer<AgentGlow> self(this);
    QTimer::singleShot(kHideDelayMs, this, [self, generation] {
        if (self && self->generation_ == generation) self->hide();
    });
}

} // namespace tocka
