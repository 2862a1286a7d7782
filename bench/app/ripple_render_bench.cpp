// One animation frame of one ripple of the default look (ring, 56 points, 3-point line, 0.45 s),
// the way the overlay paints it onto its window's buffer (a 256 x 256 premultiplied image here,
// clipped to the ripple's square as a paint event is):
// - BM_FramePainter: the ripple's square cleared, then the ripple drawn with QPainter's
//   antialiased ellipse (how the overlay used to draw). Qt's raster engine may hand a fill of
//   more than about a hundred spans to its pool of worker threads;
// - BM_FrameComposited: the ripple composited into a reused scratch image, which is then copied
//   onto the buffer with one drawImage (how it draws now);
// - BM_Composite: the compositing alone;
// - BM_FrameSprite: the frame copied out of the look's strip of frames drawn ahead (the strip
//   already holds it, as it does for every click after the first of a look), then the same one
//   drawImage onto the buffer (how the overlay draws now);
// - BM_SpriteBlit: the copy out of the strip alone.
// The argument is the moment of the frame, in per cent of the ripple's lifetime. Times are wall
// clock; the CPU column counts every thread of the process (the painter's pool included).
// "allocs/frame" counts heap allocations; "pool_threads" is how many of Qt's pooled threads exist
// after the benchmark (run BM_FramePainter last or alone: its threads outlive it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <QImage>
#include <QPainter>
#include <QPen>

#include "render/ripple/ripple_painter.h"
#include "render/ripple/ripple_sprite.h"

#include "bench/alloc_counter.h"
#include "bench/pooled_threads.h"

namespace tocka {
namespace {

struct Frame {
    RippleLayers layers = rippleLayers(RippleSettings{}, false);
    QColor color = rippleColor(RippleSettings{}, MouseButton::left);
    QPointF centre{128.4, 127.6}; // in the buffer
    QRect square;                 // what the overlay repaints for the ripple
    QImage buffer{256, 256, QImage::Format_ARGB32_Premultiplied};

    explicit Frame() {
        const double reach = rippleRadius(layers) + 2;
        square = QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
        buffer.fill(Qt::transparent);
    }
    double elapsed(const benchmark::State& state) const {
        return double(state.range(0)) / 100 * rippleLifetime(layers);
    }
};

// The overlay's former drawing: antialiased QPainter ellipses (rings are the only layer here).
void paintWithPainter(QPainter& painter, const Frame& f, double elapsed) {
    for (const RippleLayer& layer : f.layers) {
        const RippleLayerFrame frame = rippleLayerFrame(layer, elapsed);
        if (!frame.visible || !(frame.opacity > 0)) continue;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(f.centre);
        painter.scale(frame.scale, frame.scale);
        painter.setOpacity(std::min(frame.opacity, 1.0));
        const double r = std::max(layer.diameter - layer.lineWidth, 0.0) / 2;
        painter.setPen(QPen(f.color, layer.lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(0, 0), r, r);
        painter.restore();
    }
}

void report(benchmark::State& state, std::size_t allocations) {
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["pool_threads"] = bench::pooledThreads();
}

// The overlay's one drawImage of a square's scratch onto its buffer.
void putOnBuffer(Frame& f, const QImage& scratch) {
    QPainter painter(&f.buffer);
    painter.setClipRect(f.square);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(f.square.topLeft(), scratch);
}

// The overlay's drawing into a scratch image; with `blit`, also its one copy into the window's
// buffer, which makes a whole overlay frame.
template <bool blit>
void BM_Composited(benchmark::State& state) {
    Frame f;
    const double elapsed = f.elapsed(state);
    QImage scratch(f.square.size(), QImage::Format_ARGB32_Premultiplied);
    const QPointF centre = f.centre - QPointF(f.square.topLeft());
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        std::memset(scratch.bits(), 0, size_t(scratch.sizeInBytes()));
        compositeRipple(scratch, centre, f.layers, f.color, elapsed);
        if constexpr (blit) putOnBuffer(f, scratch);
        else benchmark::DoNotOptimize(scratch.constBits());
    }
    report(state, bench::allocations() - before);
}
void BM_Composite(benchmark::State& state) { BM_Composited<false>(state); }
void BM_FrameComposited(benchmark::State& state) { BM_Composited<true>(state); }

// A frame out of the strip: one copy into the scratch, and with `blit` one drawImage onto the
// buffer.
template <bool blit>
void BM_Sprite(benchmark::State& state) {
    Frame f;
    const QPointF whole(std::floor(f.centre.x()), std::floor(f.centre.y()));
    RippleSprite sprite({f.layers, f.color, 1.0, f.centre - whole});
    const int frame = sprite.frameAt(f.elapsed(state));
    sprite.frame(frame); // drawn ahead, as by an earlier click
    QImage scratch(f.square.size(), QImage::Format_ARGB32_Premultiplied);
    const QPoint at = whole.toPoint() - QPoint(sprite.offset(), sprite.offset()) - f.square.topLeft();
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        std::memset(scratch.bits(), 0, size_t(scratch.sizeInBytes()));
        blitRippleFrame(scratch, scratch.rect(), at, sprite, frame);
        if constexpr (blit) putOnBuffer(f, scratch);
        else benchmark::DoNotOptimize(scratch.constBits());
    }
    report(state, bench::allocations() - before);
}
void BM_SpriteBlit(benchmark::State& state) { BM_Sprite<false>(state); }
void BM_FrameSprite(benchmark::State& state) { BM_Sprite<true>(state); }

void BM_FramePainter(benchmark::State& state) {
    Frame f;
    const double elapsed = f.elapsed(state);
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        QPainter painter(&f.buffer);
        painter.setClipRect(f.square);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(f.square, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintWithPainter(painter, f, elapsed);
    }
    report(state, bench::allocations() - before);
}

// Early (a small, thin ring), midway, late (the full-size ring, fading).
#define RIPPLE_MOMENTS Arg(5)->Arg(35)->Arg(70)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Composite)->RIPPLE_MOMENTS;
BENCHMARK(BM_FrameComposited)->RIPPLE_MOMENTS;
BENCHMARK(BM_SpriteBlit)->RIPPLE_MOMENTS;
BENCHMARK(BM_FrameSprite)->RIPPLE_MOMENTS;
BENCHMARK(BM_FramePainter)->RIPPLE_MOMENTS;

} // namespace
} // namespace tocka

BENCHMARK_MAIN();
