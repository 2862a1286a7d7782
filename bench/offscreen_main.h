#pragma once
// The main of a Google Benchmark program that draws with Qt: an offscreen Qt application of the
// given kind (QGuiApplication, or QApplication for widgets) around the benchmark run.

#include <benchmark/benchmark.h>

#include <QByteArray>

namespace tocka::bench {

template <typename QtApplication>
int runOffscreen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QtApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tocka::bench
