#pragma once
// The teleprompter's panel and its owner.
//
// TeleprompterWindow owns the scroll model and its 1/60 s tick (a precise timer, the distance
// taken from the clock's elapsed time, not the timer's interval) and makes the panel when it is
// first shown; closing the panel pauses and drops it, the model and settings stay.
//
// TeleprompterPanel: a titled, resizable tool window kept above the others, on every desktop,
// shown without taking the focus: a control bar (back to the top, play or pause, slower, the
// speed, faster, mirror, smaller and larger text, Edit) over the text area, where the script is
// laid out once (again only when the script, the text size or the width change) and moved by
// the offset, with a fixed orange marker at the reading line, 20 % down. A wheel notch moves it
// 12 px. Its frame is remembered in the defaults under "tocka.teleprompter"; a frame with less
// than kMinimumVisible of it in any screen's work area is not used.
//
// Drawing: the text is drawn once into a band (an image about three areas tall, mirrored when
// the text is) and each frame copies the slice in view out of it; the band is drawn again only
// when the view leaves it or the layout, the area's size, the pixel ratio or the mirror change.
// The text moves by whole device pixels, so a copied slice is the same picture the text would
// be drawn as there.

#include <memory>

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/tools/tool_settings.h"
#include "core/foundation/clock.h"
#include "core/teleprompter/teleprompter_model.h"
#include "core/teleprompter/teleprompter_settings.h"

class QLabel;
class QPainter;
class QTextDocument;
class QToolButton;

namespace tocka {

class TeleprompterPanel;

class TeleprompterTextArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 24;
    static constexpr double kWheelLine = 12;

    TeleprompterTextArea(ToolSettings<TeleprompterSettings>& settings, TeleprompterModel& model, QWidget* parent = nullptr);
    ~TeleprompterTextArea() override;

    // The y of the reading line in the area.
    double readingLine() const { return 0.2 * height(); }
    double drawnFontSize() const;
    // The laid-out text's height with its padding; 0 before the first layout.
    double contentHeight() const { return contentHeight_; }
    int layouts() const { return layouts_; }
    // How often the text itself was drawn (into the band, or straight onto the area).
    int textDraws() const { return textDraws_; }

    // Draws a frame of the area at the current offset onto `painter`, whose device has `ratio`
    // device pixels to a pixel of the area: the slice of the band in view and the marker's
    // picture (`fromBand`), or the text and the marker drawn straight onto it (the text is drawn
    // so when no band can be had).
    void paintFrame(QPainter& painter, qreal ratio, bool fromBand = true);
    // The band's size in device pixels (null before the first frame from it).
    QSize bandSize() const { return band_.size(); }

signals:
    void scrolled(double delta);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void layOut();
    // The y, in device pixels of the area, of the text's first line at the current offset.
    int textTop(qreal ratio) const;
    // Draws the text with its first line at device row `top` of `painter`'s device, over device
    // rows [from, to) of it.
    void drawText(QPainter& painter, qreal ratio, int top, int from, int to);
    // Makes sure the band holds device rows [first, first + rows) of the text; false when it
    // cannot (too large to keep).
    bool fillBand(qreal ratio, int first, int rows);
    // The marker, from a small picture of it drawn for its place within a device pixel and the
    // ratio (`fromPicture`), or filled as a path.
    void paintMarker(QPainter& painter, qreal ratio, bool fromPicture);

    ToolSettings<TeleprompterSettings>& settings_;
    TeleprompterModel& model_;
    std::unique_ptr<QTextDocument> document_;
    // What a frame needs of the settings, kept as they change: a frame copies and compares no
    // script (a hundred pages, sixty times a second).
    std::string script_;
    bool scriptChanged_ = true;
    double fontSetting_ = 0;
    bool mirror_ = false;
    double laidFont_ = -1;
    int laidWidth_ = -1;
    double contentHeight_ = 0;
    int layouts_ = 0;
    int textDraws_ = 0;
    // The band: device rows [bandFirst_, bandFirst_ + band_.height()) of the text (row 0 is the
    // first line's top), drawn for the layout, width, ratio and mirror below.
    QImage band_;
    // The marker's picture, for the fraction of a device pixel it starts at and the ratio.
    QImage marker_;
    QPointF markerFraction_{-1, -1};
    qreal markerRatio_ = 0;
    int bandFirst_ = 0;
    int bandLayout_ = -1;
    int bandWidth_ = -1;
    qreal bandRatio_ = 0;
    bool bandMirror_ = false;
};

class TeleprompterWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kFirstSize{560, 360};
    static constexpr QSize kMinimumSize{320, 200};
    static constexpr int kTopGap = 20;
    static constexpr QSize kMinimumVisible{80, 40};
    static constexpr const char* kFrameKey = "tocka.teleprompter";
    static constexpr int kTickMs = 16; // 60 ticks a second; the step comes from the elapsed time

    TeleprompterWindow(ToolSettings<TeleprompterSettings>& settings, std::shared_ptr<DefaultsStore> store, Clock& clock,
                       std::function<void()> openSettings, bool showsPanel);
    ~TeleprompterWindow() override;

    void show();
    void close();
    bool visible() const;
    TeleprompterPanel* panel() const { return panel_; }

    TeleprompterModel& model() { return model_; }
    void play();
    void pause();
    void togglePlay();
    void backToTop();
    void scrollBy(double delta);
    // Runs one tick now (tests).
    void tick();
    bool timerRunning() const { return timer_.isActive(); }
    void openSettings() { if (openSettings_) openSettings_(); }

    ToolSettings<TeleprompterSettings>& settings() { return settings_; }

    // Where a first panel goes: content kFirstSize, centred on `area`, kTopGap below its top.
    static QRect firstPlacement(const QRect& area);
    // The remembered frame when enough of it lies in one of `areas`, else none.
    static std::optional<QRect> usableFrame(const std::optional<TeleprompterFrame>& frame, const QList<QRect>& areas);

signals:
    // The panel showed or closed.
    void visibilityChanged(bool visible);
    // The offset or playing changed.
    void modelChanged();

private:
    void tearDown();
    void rememberFrame();
    // Puts the content area at `placeAt_` once the window manager has framed the panel (a
    // window's position before that places its frame, not its content).
    void settlePlacement();

    ToolSettings<TeleprompterSettings>& settings_;
    std::shared_ptr<DefaultsStore> store_;
    Clock& clock_;
    std::function<void()> openSettings_;
    bool showsPanel_;
    TeleprompterModel model_;
    double speed_ = 0; // the settings' speed, kept as it changes
    QTimer timer_;
    QPointer<TeleprompterPanel> panel_;
    bool tearingDown_ = false;
    QTimer settle_;
    QPoint placeAt_;
    int settleTries_ = 0;
};

class TeleprompterPanel : public QWidget {
    Q_OBJECT
public:
    TeleprompterPanel(TeleprompterWindow& owner, QWidget* parent = nullptr);

    TeleprompterTextArea* textArea() const { return text_; }
    QToolButton* playButton() const { return play_; }
    QLabel* speedLabel() const { return speed_; }
    // Shows the settings and the model again.
    void refresh();

signals:
    void closing();
    void frameChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TeleprompterWindow& owner_;
    TeleprompterTextArea* text_ = nullptr;
    QToolButton* play_ = nullptr;
    QToolButton* mirror_ = nullptr;
    QLabel* speed_ = nullptr;
    // The settings' speed and mirror, kept as they change.
    double shownSpeed_ = 0;
    bool shownMirror_ = false;
};

} // namespace tocka
