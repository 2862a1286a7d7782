// The screenshot editor's heavy work on a 2880 × 1800 capture of a 2x screen, framed (the first
// frame look: padding 96, corner radius 20, shadow 40) and marked with 30 marks of every kind
// (three of them redactions, one spotlight, three texts):
// - BM_Render: the finished picture for Copy, Save and drag-out, the redaction copies already made;
// - BM_RedactionCopies: the blurred and pixelated copies of the whole capture;
// - BM_CanvasFrameWhileDragging: one frame of the editor's canvas while a box is dragged across
//   it: a mouse move delivered to the real canvas widget, then the canvas painted at device
//   resolution (pixel ratio 2). First argument 0: the canvas fitted into the 1440 × 900 points
//   of the screen; 100: shown at 100%. Second argument 1: only the area the move changed is
//   painted (where the box was and is, as the canvas asks Qt to repaint); 0: the whole canvas
//   (a full repaint, as after scrolling or exposing the window);
// - BM_HitTest: the topmost mark under a point among 1,000 marks (100 of them texts), for a point
//   that touches none (every mark is tried).
// Times are wall clock; Qt's raster engine may use its pool of worker threads for large fills,
// and the filters their own helper threads, so render and the copies also report
// process_cpu_ms: the CPU time of every thread of the process per iteration (on a busy machine
// the wall time is mostly waiting; this is the work).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <optional>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTemporaryDir>

#include "app/tools/screenshot_studio/screenshot_canvas.h"
#include "app/tools/screenshot_studio/screenshot_editor_model.h"
#include "core/foundation/defaults_store.h"
#include "core/screenshot/make_annotation.h"
#include "render/screenshot/screenshot_renderer.h"
#include "render/screenshot/text_metrics.h"

#include "bench/offscreen_main.h"

namespace tocka {
namespace {

constexpr int kWidth = 2880;
constexpr int kHeight = 1800;
constexpr double kScale = 2;

// A capture with detail everywhere: gradients, tiles and lines of text, as a busy desktop has.
QImage benchCapture() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, kWidth, kHeight);
    gradient.setColorAt(0, QColor(0x20, 0x4A, 0x87));
    gradient.setColorAt(1, QColor(0xE8, 0xD8, 0xC0));
    painter.fillRect(image.rect(), gradient);
    for (int y = 0; y < kHeight; y += 90)
        for (int x = (y / 90 % 2) * 60; x < kWidth; x += 240)
            painter.fillRect(x, y, 120, 45, QColor::fromHsv((x / 7 + y / 3) % 360, 120, 230));
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(26);
    painter.setFont(font);
    for (int y = 40; y < kHeight; y += 55)
        painter.drawText(30 + (y % 200), y, QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789"));
    return image;
}

Annotation reshaped(AnnotationTool tool, ShotPoint from, ShotPoint to, const ScreenshotDocument& document) {
    NewMarkStyle style;
    style.color = "#FF5A1F";
    style.strokePoints = 4;
    style.scale = kScale;
    std::optional<Annotation> mark = makeAnnotation(tool, from, document, style);
    mark->reshape(from, to);
    return *mark;
}

Annotation textMark(ShotPoint origin, std::string text) {
    return Annotation{Uuid::random(), TextMark{origin, std::move(text), 40}, "#FF5A1F", 8};
}

// `count` marks spread over the capture, every kind in turn; the first three of every 30 are
// redactions (blur, pixelate, blur) and the fourth a spotlight, so 30 marks hold each once.
std::vector<Annotation> benchMarks(int count, const ScreenshotDocument& document) {
    std::vector<Annotation> marks;
    for (int i = 0; i < count; ++i) {
        const double x = 100 + (i * 397) % (kWidth - 500);
        const double y = 80 + (i * 251) % (kHeight - 400);
        const ShotPoint a{x, y}, b{x + 260, y + 180};
        switch (i % 30) {
        case 0: case 2: marks.push_back(reshaped(AnnotationTool::blur, a, b, document)); break;
        case 1: marks.push_back(reshaped(AnnotationTool::pixelate, a, b, document)); break;
        case 3: marks.push_back(reshaped(AnnotationTool::spotlight, a, b, document)); break;
        case 4: case 11: case 18: marks.push_back(textMark(a, "Look here\nand here")); break;
        default:
            switch (i % 4) {
            case 0: marks.push_back(reshaped(AnnotationTool::arrow, a, b, document)); break;
            case 1: marks.push_back(reshaped(AnnotationTool::box, a, b, document)); break;
            case 2: marks.push_back(reshaped(AnnotationTool::step, a, a, document)); break;
            default: marks.push_back(reshaped(AnnotationTool::ripple, a, a, document)); break;
            }
        }
        marks.back().id = Uuid::random();
    }
    return marks;
}

// CPU time of every thread of this process so far, in milliseconds.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

ScreenshotDocument benchDocument(int marks) {
    ScreenshotDocument document = ScreenshotDocument::make(kWidth, kHeight, kScale);
    document.frame = BackgroundFrame::presets()[0];
    document.annotations = benchMarks(marks, document);
    // Renumber the steps as the editor keeps them.
    document.renumberSteps();
    return document;
}

void BM_Render(benchmark::State& state) {
    const QImage capture = benchCapture();
    const ScreenshotDocument document = benchDocument(30);
    const RedactionImages images = RedactionImages::make(capture, kScale);
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        std::optional<QImage> picture = ScreenshotRenderer::render(capture, document, &images, {});
        if (!picture) state.SkipWithError("the picture could not be drawn");
        benchmark::DoNotOptimize(picture);
    }
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_RedactionCopies(benchmark::State& state) {
    const QImage capture = benchCapture();
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        RedactionImages images = RedactionImages::make(capture, kScale);
        if (!images.blurred || !images.pixelated) state.SkipWithError("a copy is missing");
        benchmark::DoNotOptimize(images);
    }
    state.counters["process_cpu_ms"] = (processCpuMs() - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_RedactionCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_CanvasFrameWhileDragging(benchmark::State& state) {
    QTemporaryDir folder;
    auto defaults = std::make_shared<DefaultsStore>(folder.filePath("defaults.json").toStdString());
    ToolSettings<ScreenshotSettings> settings("screenshot-studio", ScreenshotSettings{}, defaults);
    ScreenshotEditorModel::Services services;
    services.settings = &settings;
    services.tempFolder = folder.path();
    ScreenshotEditorModel model(benchCapture(), kScale, services);
    ScreenshotDocument document = benchDocument(29);
    // The box being dragged, on top of the others.
    const Annotation box = reshaped(AnnotationTool::box, {1200, 700}, {1600, 1000}, document);
    document.add(box);
    model.setDocument(document);
    model.selectTool(AnnotationTool::select);
    model.redactionEffects(); // made once, when the first redaction was drawn

    QScrollArea scroll;
    scroll.resize(1440, 900);
    ScreenshotCanvas* canvas = new ScreenshotCanvas(model, scroll);
    scroll.setWidget(canvas);
    // Shown (offscreen), so the viewport has its laid-out size before the canvas fits into it.
    scroll.show();
    QApplication::processEvents();
    if (state.range(0) == 0) canvas->zoomToFit();
    else canvas->setZoom(double(state.range(0)) / 100, false);
    const double zoom = canvas->zoom();
    const FrameLayout layout = document.layout(true);
    auto widgetPoint = [&](ShotPoint p) {
        return QPointF((p.x + layout.imageRect.x) * zoom / kScale, (p.y + layout.imageRect.y) * zoom / kScale);
    };
    QImage buffer(canvas->size() * 2, QImage::Format_ARGB32_Premultiplied);
    buffer.setDevicePixelRatio(2);

    const bool onlyChanged = state.range(1) != 0;
    const QPointF start = widgetPoint({1400, 850});
    QMouseEvent press(QEvent::MouseButtonPress, start, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &press);
    if (!model.selection() || *model.selection() != box.id) state.SkipWithError("the press did not pick the box");
    int step = 0;
    for (auto _ : state) {
        ++step;
        const QPointF at = start + QPointF(40 * std::sin(step * 0.3), 30 * std::cos(step * 0.2));
        const QRect was = canvas->paintedArea(*model.document().annotation(box.id));
        QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        if (onlyChanged) {
            const QRect changed = was | canvas->paintedArea(*model.document().annotation(box.id));
            canvas->render(&buffer, changed.topLeft(), QRegion(changed));
        } else {
            canvas->render(&buffer);
        }
        benchmark::DoNotOptimize(buffer.constBits());
    }
    const QPointF end = start;
    QMouseEvent release(QEvent::MouseButtonRelease, end, end, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &release);
    state.counters["zoom"] = zoom;
    state.counters["device_px"] = double(buffer.width()) * buffer.height();
}
BENCHMARK(BM_CanvasFrameWhileDragging)->Args({0, 1})->Args({100, 1})->Args({0, 0})->Args({100, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// Argument 1: texts measured with the editor's font, as the canvas does; 0: without a measure
// (a text covers a square of half its font size), which shows what measuring costs.
void BM_HitTest(benchmark::State& state) {
    const ScreenshotDocument document = benchDocument(1000);
    const TextMeasure* measure = state.range(0) ? &FontTextMeasure::shared() : nullptr;
    // Right of and below every mark's reach, inside the image.
    const ShotPoint miss{kWidth - 20.0, kHeight - 20.0};
    if (document.hitTest(miss, 4, measure)) state.SkipWithError("the point touches a mark");
    for (auto _ : state) benchmark::DoNotOptimize(document.hitTest(miss, 4, measure));
}
BENCHMARK(BM_HitTest)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace tocka

int main(int argc, char** argv) {
    return tocka::bench::runOffscreen<QApplication>(argc, argv);
}
