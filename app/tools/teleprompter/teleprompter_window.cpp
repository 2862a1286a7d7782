/*
 * Shows the script in a floating panel and scrolls it. TeleprompterWindow holds the scroll model,
 * the timer and the saved placement, TeleprompterPanel the buttons, and TeleprompterTextArea the
 * layout and painting. Each timer tick advances the model and emits modelChanged; the panel then
 * updates its buttons and repaints the text at the model's offset. In return the text area writes
 * contentHeight and viewportHeight into the same model, so layout and scrolling depend on each
 * other. show() makes the panel and closing it drops it, while the window object and its model
 * live on.
 */
#include "app/tools/teleprompter/teleprompter_window.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include "app/settings/controls/brand_colors.h"
#include "core/teleprompter/teleprompter_scroll.h"
#include "platform/linux/x11_window_hints.h"

namespace tocka {

namespace {

// Most of the buttons show only a symbol, so the help string serves both as the tooltip and as the
// name a screen reader speaks.
QToolButton* teleprompterButton(const QString& text, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setAutoRaise(true);
    // Buttons do not take the keyboard focus when clicked, so keys such as Escape still go to the
    // panel.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// ------------------------------------------------------------------------- TeleprompterTextArea

TeleprompterTextArea::TeleprompterTextArea(ToolSettings<TeleprompterSettings>& settings, TeleprompterModel& model,
                                           QWidget* parent)
    : QWidget(parent), settings_(settings), model_(model), document_(std::make_unique<QTextDocument>()) {
    setAccessibleName(QStringLiteral("Script"));
    // Qt does not clear the background before painting, so paintFrame has to cover every pixel
    // itself, with the band or with a black fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The side space comes from kSideMargin and the space above from textTop(), so a margin of the
    // document's own would shift both.
    document_->setDocumentMargin(0);
    document_->setUndoRedoEnabled(false);
    // Only notes the new values; layOut() does the work at the next paint. The values come from
    // the argument because the settings do not hold the new record yet.
    settings_.subscribe(this, [this](const TeleprompterSettings& value) {
        if (value.script != script_) {
            script_ = value.script;
            scriptChanged_ = true;
        }
        fontSetting_ = value.fontSize;
        mirror_ = value.mirror;
    });
}

TeleprompterTextArea::~TeleprompterTextArea() = default;

double TeleprompterTextArea::drawnFontSize() const {
    return TeleprompterScroll::fontSizeRange.clamp(fontSetting_);
}

// Brings the document up to date, at two costs: a new script or font size fills the document
// again, while a new width only wraps the lines again. It returns at once if nothing changed, so
// it may be called for every frame.
void TeleprompterTextArea::layOut() {
    const double fontSize = drawnFontSize();
    const int textWidth = std::max(1, width() - 2 * kSideMargin);
    if (!scriptChanged_ && fontSize == laidFont_ && textWidth == laidWidth_) return;
    if (scriptChanged_ || fontSize != laidFont_) {
        QFont font = this->font();
        font.setPixelSize(std::max(1, int(std::lround(fontSize))));
        font.setWeight(QFont::DemiBold);
        document_->setDefaultFont(font);
        // Filling the document replaces its blocks, so the line spacing has to be merged in again
        // below. It adds a quarter of the font size between lines: 10 pixels at size 40.
        document_->setPlainText(QString::fromStdString(script_));
        QTextCursor all(document_.get());
        all.select(QTextCursor::Document);
        QTextBlockFormat spacing;
        spacing.setLineHeight(fontSize * 0.25, QTextBlockFormat::LineDistanceHeight);
        all.mergeBlockFormat(spacing);
    }
    document_->setTextWidth(textWidth);
    scriptChanged_ = false;
    laidFont_ = fontSize;
    laidWidth_ = textWidth;
    // Besides the text, the content counts 20% of the area's height above it and 70% below. A
    // document 1000 pixels tall in an area of 400 gives 1000 + 80 + 280 = 1360.
    contentHeight_ = document_->size().height() + 0.2 * height() + 0.7 * height();
    model_.contentHeight = contentHeight_;
    // The count tells fillBand() that a band drawn from an earlier layout is out of date.
    ++layouts_;
}

void TeleprompterTextArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_.viewportHeight = height();
    // The content height depends on the area's height as well, which layOut() does not compare. A
    // text width is at least 1, so -1 forces a new layout even if only the height changed.
    laidWidth_ = -1;
    layOut();
}

void TeleprompterTextArea::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        scriptChanged_ = true; // laid out again in the new font
        update();
    }
}

// Gives the device row where the text begins, negative once it has scrolled past the top edge.
// With height 400, offset 100 and ratio 1.5 it is (80 - 100) * 1.5 = -30. The clamp keeps the
// value within the range of int.
int TeleprompterTextArea::textTop(qreal ratio) const {
    // Whole device pixels: the band's slices then show exactly what drawing there would.
    return int(std::lround(std::clamp((0.2 * height() - model_.offset) * ratio, -1e9, 1e9)));
}

// Draws the document with its first line at device row top, limited to device rows from up to to.
// It serves both the widget and the band, so the two look alike.
void TeleprompterTextArea::drawText(QPainter& painter, qreal ratio, int top, int from, int to) {
    painter.save();
    if (mirror_) {
        // Maps x to width - x, which flips the text within the area. It has to come before the
        // shift by the side margin, so that the margin is mirrored as well.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    const qreal y = top / ratio;
    painter.translate(kSideMargin, y);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::white);
    // The clip is in document coordinates, hence the minus y. For top -30 at ratio 1.5, y is -20,
    // and rows 0 to 600 become document heights 20 to 420. Lines outside it need not be drawn.
    context.clip = QRectF(-kSideMargin, from / ratio - y, width(), (to - from) / ratio);
    document_->documentLayout()->draw(&painter, context);
    painter.restore();
    ++textDraws_;
}

namespace {
// The most device pixels a band may hold (32 MB of 32-bit pixels); a larger area is drawn
// straight.
constexpr qint64 kTeleprompterBandPixels = 8LL * 1024 * 1024;
} // namespace

// Keeps a picture of the text taller than the area, so that most frames while scrolling only copy
// a slice of it. Rows are counted from the top of the text, in device pixels. Returns true if
// band_ holds rows first to first + rows; on false the caller must draw the text directly.
bool TeleprompterTextArea::fillBand(qreal ratio, int first, int rows) {
    // The small subtraction keeps a product that lands a hair above a whole number from being
    // rounded up to one more column.
    const int columns = int(std::ceil(width() * ratio - 1e-6));
    // A change of layout, width, pixel ratio or mirroring makes the whole band stale, whatever
    // rows it holds.
    const bool current = !band_.isNull() && bandLayout_ == layouts_ && bandWidth_ == columns &&
                         bandRatio_ == ratio && bandMirror_ == mirror_;
    if (current && first >= bandFirst_ && first + rows <= bandFirst_ + band_.height()) return true;
    if (columns <= 0 || rows <= 0) return false;
    const qint64 most = kTeleprompterBandPixels / columns;
    // Not even one screenful fits within the limit, so no band is made.
    if (most < rows) return false;
    const int bandRows = int(std::min<qint64>(most, 3LL * rows));
    // Most of the spare rows lie the way the text is going: below while it plays or is scrolled
    // on, above when it was scrolled back.
    const int spare = bandRows - rows;
    const bool backwards = current && first < bandFirst_;
    // With first 30 and rows 600, a band of 1800 rows has 1200 to spare. Going forwards it starts
    // at 30 - 150 = -120, leaving 1050 rows below the area; going backwards it starts at 30 - 1200
    // + 150 = -1020, leaving 1050 above.
    const int start = backwards ? first - spare + spare / 8 : first - spare / 8;
    // An image of the right size is used again, which saves an allocation each time the band is
    // filled.
    if (band_.width() != columns || band_.height() != bandRows) {
        band_ = QImage(columns, bandRows, QImage::Format_RGB32);
        if (band_.isNull()) return false;
    }
    // Has to be set before the painter is opened, so that drawText() can use the same logical
    // coordinates as on the widget.
    band_.setDevicePixelRatio(ratio);
    band_.fill(Qt::black);
    QPainter painter(&band_);
    drawText(painter, ratio, -start, 0, bandRows);
    painter.end();
    // These describe what the band now holds and are set only after it is drawn; the next call
    // compares against them.
    bandFirst_ = start;
    bandLayout_ = layouts_;
    bandWidth_ = columns;
    bandRatio_ = ratio;
    bandMirror_ = mirror_;
    return true;
}

// With fromPicture the triangle is drawn once into a small image and then copied; otherwise its
// path is filled directly. With height 400 and font size 40 its top is at 80 + 24 - 6 = 98, so the
// tip points at 104.
void TeleprompterTextArea::paintMarker(QPainter& painter, qreal ratio, bool fromPicture) {
    // A triangle 12 px tall pointing right, its tip at the middle of the line at the reading line.
    const QPointF at(6, 0.2 * height() + 0.6 * drawnFontSize() - 6);
    auto triangle = [](QPointF origin) {
        QPainterPath marker;
        marker.moveTo(origin);
        marker.lineTo(origin + QPointF(12, 6));
        marker.lineTo(origin + QPointF(0, 12));
        marker.closeSubpath();
        return marker;
    };
    if (!fromPicture) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(triangle(at), brandOrange());
        painter.restore();
        return;
    }
    const QPointF device = at * ratio;
    const QPoint whole(int(std::floor(device.x())), int(std::floor(device.y())));
    // The image is placed on a whole device pixel and the remainder is drawn into it, so its
    // smoothed edges match a direct drawing. At ratio 1.25 the point (6, 98) becomes (7.5, 122.5):
    // pixel (7, 122) and remainder (0.5, 0.5).
    const QPointF fraction = device - QPointF(whole);
    if (marker_.isNull() || markerRatio_ != ratio || markerFraction_ != fraction) {
        // The two extra pixels leave room for the remainder and the smoothed edge: at ratio 1.25
        // the side is 15 + 2 = 17.
        const int side = int(std::ceil(12 * ratio)) + 2;
        marker_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        marker_.fill(Qt::transparent);
        QPainter picture(&marker_);
        picture.setRenderHint(QPainter::Antialiasing);
        picture.translate(fraction);
        picture.scale(ratio, ratio);
        picture.fillPath(triangle(QPointF(0, 0)), brandOrange());
        picture.end();
        marker_.setDevicePixelRatio(ratio);
        markerRatio_ = ratio;
        markerFraction_ = fraction;
    }
    painter.drawImage(QPointF(whole) / ratio, marker_);
}

void TeleprompterTextArea::paintFrame(QPainter& painter, qreal ratio, bool fromBand) {
    // Layout comes first, because the band's validity depends on layouts_ and a script or font
    // change has only been noted so far.
    layOut();
    const int top = textTop(ratio);
    const int rows = int(std::ceil(height() * ratio - 1e-6));
    if (fromBand && fillBand(ratio, -top, rows)) {
        // The source rectangle is in the band's device rows. With top -30 and a band starting at
        // -120, the copy begins at row 150.
        painter.drawImage(QPointF(0, 0), band_, QRectF(0, -top - bandFirst_, band_.width(), rows));
    } else {
        painter.fillRect(rect(), Qt::black);
        drawText(painter, ratio, top, 0, rows);
    }
    paintMarker(painter, ratio, fromBand);
}

void TeleprompterTextArea::paintEvent(QPaintEvent*) {
    model_.viewportHeight = height();
    QPainter painter(this);
    paintFrame(painter, devicePixelRatioF());
}

void TeleprompterTextArea::wheelEvent(QWheelEvent* event) {
    // Touchpads and similar devices report pixels, which are used as they are. Otherwise 120
    // units, one notch of a common wheel, make kWheelLine.
    double delta = 0;
    if (!event->pixelDelta().isNull()) delta = event->pixelDelta().y();
    else delta = event->angleDelta().y() / 120.0 * kWheelLine;
    // Turning the wheel away from the user is positive and should bring back earlier text, so the
    // sign is turned round. The offset is not changed here: the panel passes the amount on to the
    // window.
    emit scrolled(-delta);
    event->accept();
}

// --------------------------------------------------------------------------- TeleprompterWindow

TeleprompterWindow::TeleprompterWindow(ToolSettings<TeleprompterSettings>& settings,
                                       std::shared_ptr<DefaultsStore> store, Clock& clock,
                                       std::function<void()> openSettings, bool showsPanel)
    : settings_(settings), store_(std::move(store)), clock_(clock), openSettings_(std::move(openSettings)),
      showsPanel_(showsPanel) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
    settle_.setInterval(25);
    connect(&settle_, &QTimer::timeout, this, [this] { settlePlacement(); });
    // The speed is kept aside so that tick() need not copy the settings record, script included,
    // for every frame.
    settings_.subscribe(this, [this](const TeleprompterSettings& value) { speed_ = value.speed; });
}

// The panel refers back to this object, so it is deleted at once rather than from the event loop,
// while the members it uses still exist.
TeleprompterWindow::~TeleprompterWindow() { delete panel_.data(); }

QRect TeleprompterWindow::firstPlacement(const QRect& area) {
    return QRect(area.x() + (area.width() - kFirstSize.width()) / 2, area.y() + kTopGap, kFirstSize.width(),
                 kFirstSize.height());
}

// Decides whether a saved frame can still be used on the present screens. It is first raised to
// the minimum size; then the first area showing at least kMinimumVisible of it in both directions
// is taken. The corner is kept, so part of the panel may still lie outside. No frame, no areas or
// too little overlap gives nullopt.
std::optional<QRect> TeleprompterWindow::usableFrame(const std::optional<TeleprompterFrame>& frame,
                                                     const QList<QRect>& areas) {
    if (!frame) return std::nullopt;
    const QRect rect(frame->x, frame->y, std::max(frame->width, kMinimumSize.width()),
                     std::max(frame->height, kMinimumSize.height()));
    for (const QRect& area : areas) {
        const QRect seen = rect.intersected(area);
        if (seen.width() >= kMinimumVisible.width() && seen.height() >= kMinimumVisible.height()) {
            // Never larger than the screen it is on.
            return QRect(rect.topLeft(), rect.size().boundedTo(area.size()));
        }
    }
    return std::nullopt;
}

void TeleprompterWindow::show() {
    if (!showsPanel_) return;
    // Closing drops the panel, so each reopening passes through here and reads the saved frame
    // again.
    if (!panel_) {
        panel_ = new TeleprompterPanel(*this);
        QList<QRect> areas;
        for (QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
        const std::optional<std::string> stored = store_->getString(kFrameKey);
        std::optional<QRect> frame = usableFrame(stored ? TeleprompterFrame::parse(*stored) : std::nullopt, areas);
        if (!frame && QGuiApplication::primaryScreen())
            frame = firstPlacement(QGuiApplication::primaryScreen()->availableGeometry());
        if (frame) {
            panel_->setGeometry(*frame);
            placeAt_ = frame->topLeft();
            settleTries_ = 0;
            // The first tick comes from the event loop, after the show() below, so
            // settlePlacement() finds the panel visible and does not give up at once.
            settle_.start();
        }
        connect(panel_, &TeleprompterPanel::closing, this, [this] { tearDown(); });
        connect(panel_, &TeleprompterPanel::frameChanged, this, [this] { rememberFrame(); });
        settings_.subscribe(panel_, [this](const TeleprompterSettings& value) {
            if (panel_) panel_->setWindowOpacity(TeleprompterScroll::opacityRange.clamp(value.opacity));
        });
        // winId() creates the native window, so the hint can be set before the panel first
        // appears.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            X11WindowHints::setOnAllDesktops(quint32(panel_->winId()));
    }
    panel_->show();
    panel_->raise();
    // Also sent if the panel was showing already, so receivers must not count these signals.
    emit visibilityChanged(true);
}

// A window manager may put a new window somewhere else, so this compares the real position with
// the wanted one every 25 ms and asks again until they agree. Once they do it stops, and later
// moves by the user stand.
void TeleprompterWindow::settlePlacement() {
    // Gives up after 80 checks, about two seconds, for a window manager that insists on its own
    // place. Other platforms stop at the first tick.
    if (!panel_ || !panel_->isVisible() || ++settleTries_ > 80 ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        settle_.stop();
        return;
    }
    const quint32 window = quint32(panel_->winId());
    const double ratio = panel_->devicePixelRatioF();
    const int wantX = int(std::lround(placeAt_.x() * ratio));
    const int wantY = int(std::lround(placeAt_.y() * ratio));
    const std::optional<std::pair<int, int>> at = X11WindowHints::clientPosition(window);
    // No position could be read this time; the timer stays on and the next tick tries again.
    if (!at) return;
    if (at->first == wantX && at->second == wantY) {
        settle_.stop();
        return;
    }
    // Asks on checks 1, 5, 9 and so on, which leaves the window manager about 100 ms to act on
    // each request.
    if (settleTries_ % 4 == 1) X11WindowHints::placeClient(window, wantX, wantY);
}

// Only starts the closing: the panel's closeEvent emits closing, and tearDown() does the rest.
void TeleprompterWindow::close() {
    if (panel_) panel_->close();
}

bool TeleprompterWindow::visible() const { return panel_ && panel_->isVisible(); }

void TeleprompterWindow::tearDown() {
    // Ignores a second closing signal that arrives while the first is still being handled.
    if (tearingDown_) return;
    tearingDown_ = true;
    pause();
    // Has to happen while panel_ is set and the panel still visible. Qt hides a widget only after
    // its close event, so that holds here.
    rememberFrame();
    // This runs inside the panel's own closeEvent, so deleting it directly would destroy an object
    // still in use.
    if (panel_) panel_->deleteLater();
    // Cleared before visibilityChanged is emitted, so that receivers asking visible() get false.
    panel_ = nullptr;
    tearingDown_ = false;
    emit visibilityChanged(false);
}

void TeleprompterWindow::rememberFrame() {
    // The setGeometry() call in show() comes before the panel is visible and is therefore not
    // stored as the user's choice.
    if (!panel_ || !panel_->isVisible()) return;
    const QRect g = panel_->geometry();
    store_->setString(kFrameKey, TeleprompterFrame{g.x(), g.y(), g.width(), g.height()}.text());
}

void TeleprompterWindow::play() {
    // If the model declines to play, the timer stays off and nobody is told.
    if (!model_.play(clock_.uptime())) return;
    timer_.start();
    emit modelChanged();
}

void TeleprompterWindow::pause() {
    const bool was = model_.isPlaying;
    model_.pause();
    // The timer is stopped in any case, but modelChanged goes out only if scrolling was under way,
    // so pausing twice causes no extra repaint.
    timer_.stop();
    if (was) emit modelChanged();
}

void TeleprompterWindow::togglePlay() {
    if (model_.isPlaying) pause();
    else play();
}

void TeleprompterWindow::backToTop() {
    model_.backToTop();
    emit modelChanged();
}

void TeleprompterWindow::scrollBy(double delta) {
    model_.scrollBy(delta);
    emit modelChanged();
}

void TeleprompterWindow::tick() {
    if (!model_.isPlaying) return;
    // The model is given the clock's time, not a count of ticks. Once it returns true the timer
    // stops, but modelChanged still goes out so that the panel shows the final state.
    if (model_.tick(clock_.uptime(), speed_)) timer_.stop();
    emit modelChanged();
}

// ---------------------------------------------------------------------------- TeleprompterPanel

TeleprompterPanel::TeleprompterPanel(TeleprompterWindow& owner, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      owner_(owner) {
    setWindowTitle(QStringLiteral("Teleprompter"));
    setAccessibleName(QStringLiteral("Teleprompter"));
    // Showing the panel leaves the active window active, so the program being recorded keeps the
    // keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(TeleprompterWindow::kMinimumSize);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::ButtonText, Qt::white);
    dark.setColor(QPalette::Button, QColor(0x22, 0x22, 0x22));
    setPalette(dark);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 6, 10, 6);
    bar->setSpacing(10);
    QToolButton* top = teleprompterButton(QStringLiteral("\u21DE"), QStringLiteral("Back to the top"), this);
    play_ = teleprompterButton(QStringLiteral("\u25B6"), QStringLiteral("Start or pause auto-scroll"), this);
    QToolButton* slower = teleprompterButton(QStringLiteral("\u00AB"), QStringLiteral("Slower"), this);
    speed_ = new QLabel(this);
    speed_->setTextFormat(Qt::PlainText);
    speed_->setMinimumWidth(26);
    speed_->setAlignment(Qt::AlignCenter);
    QToolButton* faster = teleprompterButton(QStringLiteral("\u00BB"), QStringLiteral("Faster"), this);
    mirror_ = teleprompterButton(QStringLiteral("\u21C4"), QStringLiteral("Mirror the text"), this);
    mirror_->setCheckable(true);
    QToolButton* smaller = teleprompterButton(QStringLiteral("A\u2212"), QStringLiteral("Smaller text"), this);
    QToolButton* larger = teleprompterButton(QStringLiteral("A+"), QStringLiteral("Larger text"), this);
    QToolButton* edit = teleprompterButton(QStringLiteral("Edit"), QStringLiteral("Edit the script in Settings"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{top, play_, slower, speed_, faster, mirror_}) bar->addWidget(w);
    bar->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{smaller, larger, edit}) bar->addWidget(w);
    layout->addLayout(bar);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dp = divider->palette();
    dp.setColor(QPalette::WindowText, QColor(255, 255, 255, 60));
    divider->setPalette(dp);
    layout->addWidget(divider);
    text_ = new TeleprompterTextArea(owner_.settings(), owner_.model(), this);
    layout->addWidget(text_, 1);

    // These buttons change only the settings; the label and the text follow through their own
    // subscriptions, just as for a change made on the settings page.
    auto adjust = [this](auto change) { owner_.settings().update(change); };
    connect(top, &QToolButton::clicked, this, [this] { owner_.backToTop(); });
    connect(play_, &QToolButton::clicked, this, [this] { owner_.togglePlay(); });
    connect(slower, &QToolButton::clicked, this,
            [adjust] { adjust([](TeleprompterSettings& s) { s.speed = TeleprompterSettings::slower(s.speed); }); });
    connect(faster, &QToolButton::clicked, this,
            [adjust] { adjust([](TeleprompterSettings& s) { s.speed = TeleprompterSettings::faster(s.speed); }); });
    connect(smaller, &QToolButton::clicked, this,
            [adjust] { adjust([](TeleprompterSettings& s) { s.fontSize = TeleprompterSettings::smaller(s.fontSize); }); });
    connect(larger, &QToolButton::clicked, this,
            [adjust] { adjust([](TeleprompterSettings& s) { s.fontSize = TeleprompterSettings::larger(s.fontSize); }); });
    // clicked comes only from the user, not from setChecked(), so refresh() can set the button
    // without writing the setting again.
    connect(mirror_, &QToolButton::clicked, this, [adjust](bool on) { adjust([on](TeleprompterSettings& s) { s.mirror = on; }); });
    connect(edit, &QToolButton::clicked, this, [this] { owner_.openSettings(); });
    connect(text_, &TeleprompterTextArea::scrolled, this, [this](double delta) { owner_.scrollBy(delta); });
    connect(&owner_, &TeleprompterWindow::modelChanged, this, [this] { refresh(); });
    // The values are stored from the argument, and the refresh is queued so that it runs after the
    // other subscribers, the text area among them, have noted theirs.
    owner_.settings().subscribe(this, [this](const TeleprompterSettings& value) {
        shownSpeed_ = value.speed;
        shownMirror_ = value.mirror;
        QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
    });
    // Comes last because refresh() uses the play, speed and mirror widgets and the text area,
    // which must all exist by then.
    refresh();
}

void TeleprompterPanel::refresh() {
    // Runs every frame while playing: it copies no settings record (the script is in it) and
    // sets only what changed (a changed accessible name is announced to screen readers).
    const QString play = owner_.model().isPlaying ? QStringLiteral("\u275A\u275A") : QStringLiteral("\u25B6");
    if (play_->text() != play) play_->setText(play);
    const QString speed = QString::number(TeleprompterScroll::wholeNumber(shownSpeed_));
    if (speed_->text() != speed) {
        speed_->setText(speed);
        speed_->setAccessibleName(QStringLiteral("Speed ") + speed);
    }
    if (mirror_->isChecked() != shownMirror_) mirror_->setChecked(shownMirror_);
    // Needed on every call: it is what draws the new offset, and the text area does not repaint
    // itself after a settings change. Qt joins several requests into one paint.
    text_->update();
}

// Escape, the title bar's button and the owner's close() all pass through here, so the owner
// cleans up the same way each time.
void TeleprompterPanel::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit closing();
}

void TeleprompterPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TeleprompterPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Sent for every step of a drag, as in resizeEvent() below, so the stored frame stays current
    // even if the panel is never closed in the ordinary way.
    emit frameChanged();
}

void TeleprompterPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit frameChanged();
}

} // namespace tocka
