// One frame of the desktop companion at size 128, as its view paints it into the panel's buffer
// (a 282 x 243 premultiplied image, the square at the bottom centre):
// - BM_CompanionFrame/0: the whole companion, as a frame of a hop or a mood change;
// - BM_CompanionFrame/1: the same frame clipped to the band of the eyes (the eye anchor ±0.3 of
//   the side across, ±0.15 down), what a frame in which only the gaze moved needs.
// Each iteration turns the gaze a step around a circle, as a pointer going round does. Times are
// wall clock; the CPU column counts every thread of the process. "pool_threads" is how many of
// Qt's pooled painting threads exist after the benchmark: a frame that hands fills to that pool
// wakes them (run alone to read it for one case; they outlive a benchmark).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "core/pet/companion.h"
#include "render/pet/companion_painter.h"

#include "bench/pooled_threads.h"
#include "bench/offscreen_main.h"

namespace tocka {
namespace {

constexpr double kSize = 128;

void BM_CompanionFrame(benchmark::State& state) {
    const bool eyesOnly = state.range(0) == 1;
    QImage buffer(int(std::lround(kSize * 2.2)), int(std::lround(kSize * 1.9)), QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    const QPointF origin((buffer.width() - kSize) / 2, buffer.height() - 0.3 * kSize - kSize);
    const auto anchor = CompanionTexts::eyeAnchor(Companion::zib);
    const QRectF eyes(origin.x() + (anchor[0] - 0.3) * kSize, origin.y() + (anchor[1] - 0.15) * kSize, 0.6 * kSize,
                      0.3 * kSize);
    CompanionLook look;
    look.size = kSize;
    const CompanionMotion motion;
    int step = 0;
    for (auto _ : state) {
        const double angle = 2 * M_PI * (step++ % 16) / 16;
        look.gaze = QPointF(std::cos(angle), std::sin(angle));
        QPainter painter(&buffer);
        const QRect area = eyesOnly ? eyes.toAlignedRect() : buffer.rect();
        painter.setClipRect(area);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintCompanion(painter, origin, look, motion);
    }
    state.counters["pool_threads"] = bench::pooledThreads();
}
BENCHMARK(BM_CompanionFrame)->Arg(0)->Arg(1)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tocka

int main(int argc, char** argv) {
    return tocka::bench::runOffscreen<QGuiApplication>(argc, argv);
}
