// The screenshot canvas while a mark is dragged: each frame repaints only what Qt is asked to
// repaint, from a kept picture of the marks that do not move. A screen that takes those partial
// repaints must end up showing what a full repaint shows, whichever kind of mark moves and
// whatever lies above it.

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/tools/screenshot_studio/screenshot_canvas.h"
#include "app/tools/screenshot_studio/screenshot_editor_model.h"
#include "core/foundation/defaults_store.h"

namespace tocka {
namespace {

constexpr double kScale = 2;

QImage canvasTestCapture() {
    QImage image(480, 300, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 480, 300);
    gradient.setColorAt(0, QColor(30, 70, 140));
    gradient.setColorAt(1, QColor(230, 210, 180));
    p.fillRect(image.rect(), gradient);
    for (int y = 0; y < 300; y += 20)
        for (int x = (y / 20 % 2) * 20; x < 480; x += 40) p.fillRect(x, y, 20, 10, QColor::fromHsv((x + y) % 360, 150, 220));
    return image;
}

Annotation canvasTestMark(AnnotationShape shape) { return {Uuid::random(), std::move(shape), "#FF5A1F", 6}; }

// Records the areas the canvas is asked to paint.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted |= static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

int largestChannelDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST(ScreenshotCanvasTest, DragFramesRepaintOnlyWhatMovedAndMatchAFullRepaint) {
    QTemporaryDir folder;
    auto defaults = std::make_shared<DefaultsStore>(folder.filePath("defaults.json").toStdString());
    ToolSettings<ScreenshotSettings> settings("screenshot-studio", ScreenshotSettings{}, defaults);

    // Listed bottom to top; the arrow crosses the box and the text, so it lies above them.
    const Annotation blur = canvasTestMark(RedactMark{{40, 40, 120, 80}, false});
    const Annotation spotlight = canvasTestMark(SpotlightMark{{260, 150, 150, 110}});
    const Annotation box = canvasTestMark(BoxMark{{30, 150, 120, 100}, 8});
    const Annotation text = canvasTestMark(TextMark{{170, 60}, "Drag me\nalong", 28});
    const Annotation arrow = canvasTestMark(ArrowMark{{20, 280}, {300, 40}});
    const Annotation step = canvasTestMark(StepMark{{220, 230}, 1});
    struct Case {
        const char* name;
        Uuid id;
        ShotPoint grab;
        bool everywhere; // a spotlight dims the whole image: every frame repaints all of it
    };
    for (const Case& c : {Case{"box under the arrow", box.id, {30, 200}, false},
                          Case{"blur under everything", blur.id, {60, 60}, false},
                          Case{"spotlight", spotlight.id, {350, 200}, true},
                          Case{"text", text.id, {180, 75}, false}}) {
        SCOPED_TRACE(c.name);
        ScreenshotEditorModel::Services services;
        services.settings = &settings;
        services.tempFolder = folder.path();
        ScreenshotEditorModel model(canvasTestCapture(), kScale, services);
        ScreenshotDocument document = ScreenshotDocument::make(480, 300, kScale);
        document.frame = BackgroundFrame::presets()[0];
        for (const Annotation& mark : {blur, spotlight, box, text, arrow, step}) document.add(mark);
        model.setDocument(document);
        model.selectTool(AnnotationTool::select);

        QScrollArea scroll;
        scroll.resize(900, 700);
        auto* canvas = new ScreenshotCanvas(model, scroll);
        scroll.setWidget(canvas);
        scroll.show();
        QApplication::processEvents();
        canvas->zoomToFit();
        QApplication::processEvents();
        const double zoom = canvas->zoom();
        const FrameLayout layout = document.layout(true);
        auto at = [&](ShotPoint p, double dx, double dy) {
            return QPointF((p.x + layout.imageRect.x) * zoom / kScale + dx, (p.y + layout.imageRect.y) * zoom / kScale + dy);
        };

        PaintRecorder recorder;
        canvas->installEventFilter(&recorder);
        QMouseEvent press(QEvent::MouseButtonPress, at(c.grab, 0, 0), at(c.grab, 0, 0), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(canvas, &press);
        ASSERT_EQ(model.selection(), std::optional<Uuid>(c.id));
        QApplication::processEvents();
        QImage screen(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        screen.fill(Qt::black);
        canvas->render(&screen);

        for (int frame = 1; frame <= 4; ++frame) {
            recorder.painted = QRegion();
            const QPointF to = at(c.grab, 17.0 * frame, 11.0 * frame);
            QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            QApplication::processEvents();
            ASSERT_FALSE(recorder.painted.isEmpty()) << "frame " << frame;
            const double share = double(recorder.painted.boundingRect().width()) * recorder.painted.boundingRect().height() /
                                 (double(canvas->width()) * canvas->height());
            if (c.everywhere) EXPECT_GT(share, 0.99) << "frame " << frame;
            else EXPECT_LT(share, 0.5) << "frame " << frame;
            for (const QRect& area : recorder.painted) canvas->render(&screen, area.topLeft(), QRegion(area));
        }
        canvas->removeEventFilter(&recorder);
        QMouseEvent release(QEvent::MouseButtonRelease, at(c.grab, 68, 44), at(c.grab, 68, 44), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &release);
        EXPECT_NE(model.document().annotation(c.id)->bounds().x, document.annotation(c.id)->bounds().x);

        QImage full(canvas->size(), QImage::Format_ARGB32_Premultiplied);
        full.fill(Qt::black);
        canvas->render(&full);
        // Marks above the moving one are laid over it from their own layer: blending in two steps
        // may round a channel differently by one or two.
        EXPECT_LE(largestChannelDifference(screen, full), 2);
    }
}

} // namespace
} // namespace tocka
