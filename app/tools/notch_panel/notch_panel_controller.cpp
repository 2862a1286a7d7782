/*
 * Turns pointer positions into showing and hiding one panel window. A position arrives in device
 * pixels, becomes y-up points and is tested against the zone while the panel is hidden, or against
 * the larger keep-open area while it shows; dwell_ decides when to show and hideWork_ when to
 * hide. The geometry set by screensChanged underlies these conversions, so setEnabled refreshes it
 * before it listens. Changes to the zone or the panel end in updateMotionRegion, which keeps the
 * motion watch reporting the positions that matter now.
 */
#include "app/tools/notch_panel/notch_panel_controller.h"

#include <algorithm>
#include <cmath>

#include "app/keys/keyboard_support.h"
#include "app/shell/app_services.h"
#include "app/shell/notification_bus.h"
#include "app/tools/focus_timer_starting.h"
#include "app/tools/keep_awake/keep_awake_controller.h"
#include "app/tools/notch_panel/notch_panel_window.h"
#include "app/tools/recent_clipboard_providing.h"
#include "app/tools/tool_registry.h"
#include "platform/linux/mpris_now_playing_reader.h"
#include "platform/linux/x11_compositor.h"
#include "platform/ports/clipboard.h"
#include "platform/ports/now_playing_reader.h"
#include "platform/ports/screens.h"

namespace tocka {

namespace {

// Finds a role by cross-casting each registered tool, so a tool offers a role just by inheriting
// it. With several candidates the first in allTools() order wins; with none the result is null.
template <typename Role>
Role* notchFirstToolWith() {
    for (TockaTool* tool : allTools())
        if (auto* role = dynamic_cast<Role*>(tool)) return role;
    return nullptr;
}

// The monitor of the zone: the first built-in panel, else the primary (listed first).
const ScreenInfo* notchScreen(const QList<ScreenInfo>& screens) {
    for (const ScreenInfo& screen : screens)
        if (screen.builtIn) return &screen;
    return screens.isEmpty() ? nullptr : &screens.first();
}

} // namespace

NotchPanelController& NotchPanelController::shared() {
    // Allocated once and never deleted, so the destructor does not run during process exit.
    static NotchPanelController* controller = new NotchPanelController(Services{
        []() -> PointerMotion& { return *AppServices::shared().pointerMotion(); },
        []() -> Screens& { return AppServices::shared().screens(); },
        []() -> NowPlayingReader& {
            // Created at the first fetch, which is the first show with now playing switched on,
            // and then reused.
            static MprisNowPlayingReader* reader = new MprisNowPlayingReader;
            return *reader;
        },
        [] { return notchFirstToolWith<RecentClipboardProviding>(); },
        [] { return notchFirstToolWith<FocusTimerStarting>(); },
        []() -> KeepAwakeController& { return KeepAwakeController::shared(); },
        [](const QString& text) {
            // The same UTF-8 bytes go out under two target names, because X11 programs differ in
            // whether they ask for the MIME type or for UTF8_STRING.
            const QByteArray bytes = text.toUtf8();
            return KeyboardSupport::shared().clipboard().write(
                {{QStringLiteral("text/plain;charset=utf-8"), bytes}, {QStringLiteral("UTF8_STRING"), bytes}});
        },
        [] { return tocka::compositorRunning(); },
        &Clock::system(),
    });
    return *controller;
}

// Members initialise in declaration order: settings comes first and copies the store pointer
// before store_ takes it over by move.
NotchPanelController::NotchPanelController(Services services, std::shared_ptr<DefaultsStore> store, QObject* parent)
    : QObject(parent), settings(kToolID, NotchPanelSettings{}, store), services_(std::move(services)),
      store_(std::move(store)) {
    dwellWork_.setSingleShot(true);
    // 420 ms is a little more than the 0.4 s dwell, so a single firing finds the dwell time
    // already over.
    dwellWork_.setInterval(kDwellCheckMs);
    connect(&dwellWork_, &QTimer::timeout, this, &NotchPanelController::dwellCheck);
    hideWork_.setSingleShot(true);
    hideWork_.setInterval(kHideDelayMs);
    connect(&hideWork_, &QTimer::timeout, this, &NotchPanelController::hide);
}

NotchPanelController::~NotchPanelController() {
    QObject::disconnect(motionLink_);
    // The window belongs to the controller. The QPointer is null when no panel was made or it is
    // already gone, and deleting null does nothing.
    delete panel_.data();
}

void NotchPanelController::start() {
    if (started_) return;
    started_ = true;
    // The stored mode is read before the bus is observed, so it cannot overwrite a newer one that
    // was just announced.
    if (std::optional<std::string> stored = store_->getString(kLastModeKey)) mode_ = QString::fromStdString(*stored);
    NotificationBus::shared().observe(QString::fromLatin1(NotificationBus::modeChanged), this,
                                      [this](const BusNotification& n) {
                                          std::optional<QString> mode;
                                          // An object that is not text, as when no mode is on,
                                          // leaves the mode empty, and rememberMode then removes
                                          // the stored key.
                                          if (n.object.metaType() == QMetaType::fromType<QString>())
                                              mode = n.object.toString();
                                          rememberMode(mode);
                                      });
    connect(&services_.screens(), &Screens::changed, this, &NotchPanelController::screensChanged);
    screensChanged();
    // The enabled flag, its repeats dropped, reaches setEnabled on the main queue.
    settings.subscribeCoalesced(this, [this] { setEnabled(settings.value().enabled); });
}

void NotchPanelController::rememberMode(const std::optional<QString>& mode) {
    mode_ = mode;
    if (mode)
        store_->setString(kLastModeKey, mode->toStdString());
    else
        store_->remove(kLastModeKey);
    emit modelChanged();
}

void NotchPanelController::screensChanged() {
    const QList<ScreenInfo> screens = services_.screens().screens();
    const ScreenInfo* screen = notchScreen(screens);
    if (!screen) return; // the zone stays where it was
    // Qt's points put y down from the primary's top; the zone's space puts y up from its bottom.
    primaryHeight_ = screens.first().frame.y() + screens.first().frame.height();
    zoneScreen_ = *screen;
    const QRect f = screen->frame;
    // Flips the top-left origin to a bottom-left one. With a primary 1080 high, a second monitor
    // 800 high whose top is at 0 gets y = 1080 - (0 + 800) = 280.
    screenFrame_ = {double(f.x()), primaryHeight_ - (f.y() + f.height()), double(f.width()), double(f.height())};
    // X11 reports no camera housing: the zone is always the top-centre strip.
    zone_ = NotchGeometry::hotZone(std::nullopt, std::nullopt, screenFrame_);
    // A top panel's strut pushes the panel down by its height instead of the usual inset.
    const int strut = screen->workArea.isEmpty() ? 0 : screen->workArea.top() - f.top();
    // A work area starting 32 below the monitor's top gives an inset of 32; no strut, or an empty
    // work area, gives kFallbackInset.
    fallbackInset_ = strut > 0 ? double(strut) : kFallbackInset;
    updateMotionRegion();
}

QRegion NotchPanelController::motionRegion() const {
    NotchRect area = zone_;
    if (panelVisible()) {
        const QRect g = panel_->geometry();
        const NotchRect frame{double(g.x()), primaryHeight_ - (g.y() + g.height()), double(g.width()), double(g.height())};
        area = NotchGeometry::keepOpenZone(frame, zone_, kKeepOpenMargin);
    }
    // In y-up space maxY is the upper edge, so it becomes Qt's y. toAlignedRect rounds outward, so
    // fractions do not shave the area.
    const QRect points =
        QRectF(area.x, primaryHeight_ - area.maxY(), area.width, area.height).toAlignedRect();
    // A pixel of slack on each side for rounding: the exact test is pointerMoved's.
    return QRegion(zoneScreen_.pixelRect(points).adjusted(-2, -2, 2, 2));
}

void NotchPanelController::updateMotionRegion() {
    // While nothing listens there is no region to change; setEnabled passes a current one when it
    // starts listening.
    if (listening_.active()) listening_.setRegion(motionRegion());
}

void NotchPanelController::setEnabled(bool on) {
    if (on) {
        // A repeated "on" must stop here, or a second connection would run pointerMoved twice for
        // each position.
        if (watching()) return;
        screensChanged();
        PointerMotion& motion = services_.motion();
        // Connected before listening starts, so the first reported position is not missed.
        motionLink_ = connect(&motion, &PointerMotion::moved, this, &NotchPanelController::pointerMoved);
        listening_ = motion.listen(motionRegion());
        return;
    }
    QObject::disconnect(motionLink_);
    motionLink_ = {};
    // Listening ends before hide(), whose updateMotionRegion then has nothing to update.
    listening_.reset();
    dwellWork_.stop();
    hide();
}

// Returns a value on each path, which is why the callers dereference it unchecked. Pixels on no
// monitor are taken as points unconverted. With primaryHeight_ 1080, a point (960, 2) comes back
// as (960, 1078), near the top.
std::optional<std::pair<double, double>> NotchPanelController::pointerPoint(QPointF pixels) const {
    const QList<ScreenInfo> screens = services_.screens().screens();
    QPointF points = pixels;
    for (const ScreenInfo& screen : screens)
        if (screen.pixelFrame().contains(pixels.toPoint())) {
            points = screen.pointFromPixels(pixels);
            break;
        }
    return std::pair<double, double>{points.x(), primaryHeight_ - points.y()};
}

void NotchPanelController::pointerMoved(QPointF pixels) {
    // Kept for dwellCheck, which has no position of its own.
    lastPixels_ = pixels;
    const auto [x, y] = *pointerPoint(pixels);
    if (panelVisible()) {
        const QRect g = panel_->geometry();
        const NotchRect frame{double(g.x()), primaryHeight_ - (g.y() + g.height()), double(g.width()), double(g.height())};
        if (NotchGeometry::contains(NotchGeometry::keepOpenZone(frame, zone_, kKeepOpenMargin), x, y)) {
            hideWork_.stop();
            return;
        }
        // A running countdown is not restarted, so continued movement outside cannot put off
        // hiding: it comes 300 ms after the first position outside, unless the pointer returns.
        if (!hideWork_.isActive()) hideWork_.start();
        return;
    }
    const bool inZone = NotchGeometry::contains(zone_, x, y);
    if (dwell_.update(inZone, services_.clock->uptime())) {
        show();
        return;
    }
    if (!inZone) {
        dwellWork_.stop();
        return;
    }
    // Started once per visit to the zone; further moves inside leave it running, so it fires about
    // 420 ms after entry.
    if (!dwellWork_.isActive()) dwellWork_.start();
}

// A resting pointer sends no moves, so the dwell is tested again here with the last position.
// Nothing happens if none was received or watching has ended.
void NotchPanelController::dwellCheck() {
    if (!lastPixels_ || !watching()) return;
    const auto [x, y] = *pointerPoint(*lastPixels_);
    if (dwell_.update(NotchGeometry::contains(zone_, x, y), services_.clock->uptime() + 0.001)) show();
}

NotchRect NotchPanelController::panelNotchFrame(QSize size) const {
    return NotchGeometry::panelFrame(size.width(), size.height(), zone_, screenFrame_, kGap, fallbackInset_);
}

// The model is refreshed before fittingSize() because the content decides the size. The window is
// created at the first show and reused afterwards.
void NotchPanelController::show() {
    dwellWork_.stop();
    refreshModel();
    if (!panel_) {
        panel_ = new NotchPanelWindow(*this);
        connect(panel_.data(), &NotchPanelWindow::contentResized, this, &NotchPanelController::relayout);
    }
    const QSize size = panel_->fittingSize();
    const NotchRect f = panelNotchFrame(size);
    // On a primary 1080 high without a strut the panel's maxY is 1050 (inset 24 plus gap 6), so
    // Qt's y is 1080 - 1050 = 30.
    panel_->setGeometry(int(f.x), int(std::lround(primaryHeight_ - f.maxY())), size.width(), size.height());
    panel_->present(compositorRunning());
    // Must follow present(): motionRegion includes the panel's surroundings only once the panel is
    // visible.
    updateMotionRegion();
    // Rows made for this show settle their sizes in the next layout pass: fit to them then.
    QPointer<NotchPanelController> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->relayout(); }, Qt::QueuedConnection);
}

void NotchPanelController::hide() {
    hideWork_.stop();
    // The next show needs a full new dwell, even if the pointer is already in the zone.
    dwell_.reset();
    if (panel_) panel_->hide();
    updateMotionRegion();
}

void NotchPanelController::relayout() {
    if (!panel_) return;
    const QSize size = panel_->fittingSize();
    const NotchRect f = panelNotchFrame(size);
    panel_->setGeometry(int(f.x), int(std::lround(primaryHeight_ - f.maxY())), size.width(), size.height());
    updateMotionRegion();
}

NotchPanelWindow* NotchPanelController::panel() const { return panel_.data(); }

bool NotchPanelController::panelVisible() const { return panel_ && panel_->isVisible(); }

QRectF NotchPanelController::zoneRect() const {
    return {zone_.x, primaryHeight_ - zone_.maxY(), zone_.width, zone_.height};
}

void NotchPanelController::refreshModel() {
    const NotchPanelSettings value = settings.value();
    std::vector<QString> texts;
    if (value.showClipboard)
        if (RecentClipboardProviding* provider = services_.clipboardProvider ? services_.clipboardProvider() : nullptr)
            for (const std::string& text : provider->recentTexts(kClipboardCount)) {
                // Holds the limit even if the provider returns more texts than asked for.
                if (int(texts.size()) == kClipboardCount) break;
                texts.push_back(QString::fromStdString(text));
            }
    // With the widget off or no provider the list is empty, which clears texts from an earlier
    // show.
    clipboard_ = std::move(texts);
    // Raised even when now playing is off, so an answer still on its way cannot bring the text
    // back. If show 7's answer arrives after show 8 began, 7 differs from 8 and it is dropped.
    const quint64 generation = ++showGeneration_;
    if (value.showNowPlaying) {
        QPointer<NotchPanelController> self(this);
        services_.nowPlaying().fetch([self, generation](std::optional<QString> text) {
            // An older show's answer arriving late must not overwrite a newer one.
            if (self && generation == self->showGeneration_) self->applyNowPlaying(std::move(text));
        });
    } else {
        nowPlaying_.reset();
    }
    // Does not wait for the player's answer: the previous track stays until applyNowPlaying
    // replaces it and signals again.
    emit modelChanged();
}

void NotchPanelController::applyNowPlaying(std::optional<QString> text) {
    // An unchanged track causes neither a redraw nor a new layout.
    if (text == nowPlaying_) return;
    nowPlaying_ = std::move(text);
    emit modelChanged();
    QPointer<NotchPanelController> self(this);
    QMetaObject::invokeMethod(
        this, [self] { if (self) self->relayout(); }, Qt::QueuedConnection);
}

bool NotchPanelController::copyText(const QString& text) {
    // Also false when no clipboard writer was supplied.
    return services_.writeClipboard && services_.writeClipboard(text);
}

} // namespace tocka
