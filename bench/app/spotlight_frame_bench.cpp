// One move of the cursor spotlight at radius 140 beside one frame of a ripple, as each overlay
// paints it onto its window's buffer (a 1280 x 800 premultiplied image here, as a paint event
// gets it), in the same process, taking turns:
// - BM_SpotlightMove: the pointer moved 3 points right and 1 down; the overlay's paint of the
//   old and the new hole squares (each 2 points wider on every side), the region Qt hands the
//   paint event: the shade composited a strip of 64 rows at a time into a reused scratch image
//   (compositeSpotlightShade) and each strip copied onto the buffer;
// - BM_RippleFrame: ripple_render_bench's BM_FrameComposited at 35 % of the ripple's lifetime
//   (the ripple composited into a reused scratch image, copied with one drawImage).
// "ns/pixel" is the wall time of a frame over the pixels it repaints; "allocs/frame" counts heap
// allocations (a QPainter begun on an image makes some), "shade_allocs/frame" those of the
// spotlight's compositing alone; the CPU column counts every thread of the process (Qt's pool
// included).
//
//   spotlight_frame_bench --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include "render/ripple/ripple_painter.h"
#include "render/spotlight/spotlight_painter.h"

#include "bench/alloc_counter.h"
#include "bench/pooled_threads.h"

namespace tocka {
namespace {

void reportFrame(benchmark::State& state, std::size_t allocations, double pixels) {
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    state.counters["pixels"] = pixels;
    // Seconds per iteration over pixels, in ns.
    state.counters["ns/pixel"] = benchmark::Counter(pixels * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                        benchmark::Counter::kInvert);
    state.counters["pool_threads"] = bench::pooledThreads();
}

QRect spotlightDirty(const QRectF& hole) { return hole.toAlignedRect().adjusted(-2, -2, 2, 2); }

void BM_SpotlightMove(benchmark::State& state) {
    constexpr double radius = 140;
    constexpr int strip = 64;
    QImage buffer(1280, 800, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    const QRectF from(600.4 - radius, 400.2 - radius, 2 * radius, 2 * radius);
    const QRectF to = from.translated(3, 1);
    const QRegion region = QRegion(spotlightDirty(from)) + QRegion(spotlightDirty(to));
    double pixels = 0;
    for (const QRect& r : region) pixels += double(r.width()) * r.height();
    QImage scratch(buffer.width(), strip, QImage::Format_ARGB32_Premultiplied);
    SpotlightShade shade;
    shade.hole = to;
    std::size_t inShade = 0;
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        QPainter painter(&buffer);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& area : region) {
            for (int top = area.top(); top <= area.bottom(); top += strip) {
                const int rows = std::min(strip, area.bottom() + 1 - top);
                const std::size_t shadeBefore = bench::allocations();
                compositeSpotlightShade(scratch, QRect(0, 0, area.width(), rows), QPoint(area.left(), top), shade);
                inShade += bench::allocations() - shadeBefore;
                painter.drawImage(QRectF(area.left(), top, area.width(), rows), scratch, QRectF(0, 0, area.width(), rows));
            }
        }
    }
    reportFrame(state, bench::allocations() - before, pixels);
    state.counters["shade_allocs/frame"] =
        benchmark::Counter(static_cast<double>(inShade), benchmark::Counter::kAvgIterations);
}

void BM_RippleFrame(benchmark::State& state) {
    const RippleLayers layers = rippleLayers(RippleSettings{}, false);
    const QColor color = rippleColor(RippleSettings{}, MouseButton::left);
    const QPointF centre{128.4, 127.6};
    const double reach = rippleRadius(layers) + 2;
    const QRect square = QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach).toAlignedRect();
    QImage buffer(256, 256, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    const double elapsed = 0.35 * rippleLifetime(layers);
    QImage scratch(square.size(), QImage::Format_ARGB32_Premultiplied);
    const QPointF inScratch = centre - QPointF(square.topLeft());
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        std::memset(scratch.bits(), 0, size_t(scratch.sizeInBytes()));
        compositeRipple(scratch, inScratch, layers, color, elapsed);
        QPainter painter(&buffer);
        painter.setClipRect(square);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(square.topLeft(), scratch);
    }
    reportFrame(state, bench::allocations() - before, double(square.width()) * square.height());
}

BENCHMARK(BM_SpotlightMove)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RippleFrame)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tocka

BENCHMARK_MAIN();
