// Recording exports against `ffmpeg`, side by side in one run, on one generated recording
// (testsrc2 at 1280x800, 30 fps, a 440 Hz sine; H.264 BT.709, a key frame every 2 s and no
// B-frames, as the recorder writes it; AAC; in a .mov) with a click log beside
// it in the recorder's sidecar form. Each export runs in a process of its own (this program,
// called back with --export), so wall time, CPU time and peak memory are measured the same way
// for tocka and for the peer (wait4 of the child).
//
//   1. GIF 15 fps, 800 px wide: tocka's export vs
//      ffmpeg fps=15,scale=800:-2:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse;
//      size, and SSIM of each to the source scaled the same way (ffmpeg's ssim filter).
//   2. MP4 zoomed by the follow-the-cursor path: tocka's export vs ffmpeg cropping the very
//      rectangles of tocka's path per frame (a sendcmd script) and scaling back to 1280x800,
//      same CRF, preset, pixel format and AAC; sizes, SSIM between the two.
//   3. MP4 "Zoom into clicks" with a sidecar of 10^6 clicks (some outside 0...1, some at huge
//      times) vs the same export with no sidecar (nothing cropped), vs one with no sidecar whose
//      every frame is cropped as much (a still 1/1.8 crop: scaling work like the zoom's without
//      any log), vs a sidecar of ten clicks (a small path), and vs an export that replays the 10^6-click export's crops from a table without
//      reading any log (the same pictures: what the log itself costs); plus the sidecar's load
//      and the plan's build.
//
//   4. The preview's player (offscreen, paused, as while a trim handle is dragged): the time from
//      a seek to its picture being shown, p50/p95, for a drag (a seek every 16 ms across the
//      movie, newer requests replacing unserved ones) and for single seeks one at a time.
//   5. Playback: CPU of 20 s played by the preview's player vs `ffplay`, both in an 860x520
//      window drawn offscreen (Qt's offscreen platform; SDL's offscreen driver), no sound.
//   6. The zoomed MP4's crop scaling alone, in this process: tocka's scaler (its best kernels, and
//      its SSE2 ones) against swscale's bicubic on the same moving crop, taking turns.
//
//   recording_export_bench [SECONDS] [--only gif|follow|clicks|seek|play|scale] [--rounds N]
//       (default 30 s, every section; N rounds of section 2, default 3)
//   recording_export_bench --export KIND MOVIE DEST  (internal: one export, KIND gif|follow|clicks|still|replay|plain)
//   recording_export_bench --seek MOVIE              (internal: the seek measurement)
//   recording_export_bench --play MOVIE SECONDS      (internal: playback in the player)
//   recording_export_bench --scale WHO PICTURES      (the crop's scaling alone, one scaler, for a profiler;
//       WHO swscale|tocka|tocka-sse2|tocka-plain)

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "bench/child_cost.h"
#include "app/preview/export_plans.h"
#include "app/preview/player_widget.h"
#include "core/recorder/recording_event_log.h"
#include "platform/linux/ffmpeg_library.h"
#include "platform/linux/ffmpeg_movie_source.h"
#include "platform/linux/yuv420_picture.h"

using namespace tocka;
namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kRate = 30;
constexpr double kZoomScale = 1.8; // the recorder's default zoom level

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using bench::ChildCost;
using bench::measureRun;

std::vector<std::string> ffmpegArgs(std::initializer_list<std::string> rest) {
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-v", "error", "-y"};
    args.insert(args.end(), rest);
    return args;
}

// "All:0.987654" of ffmpeg's ssim filter, from its log at info level.
double ssimOf(const std::vector<std::string>& inputs, const std::string& graph) {
    std::vector<std::string> args{"ffmpeg", "-nostdin", "-hide_banner", "-v", "info"};
    for (const std::string& in : inputs) {
        args.push_back("-i");
        args.push_back(in);
    }
    args.insert(args.end(), {"-lavfi", graph, "-f", "null", "-"});
    const ChildCost run = measureRun(args);
    const auto at = run.err.rfind("All:");
    if (at == std::string::npos) {
        std::fprintf(stderr, "ssim failed: %s\n", run.err.c_str());
        return NAN;
    }
    return std::atof(run.err.c_str() + at + 4);
}

double fileMB(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : size / 1e6;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return x && y && std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                                std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

// A pointer wandering over the whole screen, sampled at 60 Hz, with a click every three seconds.
RecordingEventLog wanderingLog(double seconds) {
    std::vector<CursorSample> cursor;
    std::vector<ClickSample> clicks;
    for (int i = 0; i <= int(seconds * 60); ++i) {
        const double t = i / 60.0;
        cursor.push_back({t, 0.5 + 0.42 * std::sin(t * 0.9), 0.5 + 0.4 * std::sin(t * 1.3 + 1)});
    }
    for (double t = 1; t < seconds; t += 3) clicks.push_back({t, 0.5 + 0.4 * std::sin(t), 0.5 + 0.4 * std::cos(t)});
    return RecordingEventLog::make(seconds, kWidth, kHeight, std::move(clicks), std::move(cursor));
}

// 10^6 clicks over the recording, one in a hundred outside 0...1, a few at huge times.
RecordingEventLog millionClicksLog(double seconds) {
    RecordingEventLog log = wanderingLog(seconds);
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> inside(0, 1), outside(-2, 3);
    log.clicks.clear();
    log.clicks.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
        ClickSample c{seconds * i / 1'000'000, inside(random), inside(random), MouseButton::left};
        if (i % 100 == 7) c = {c.t, outside(random), outside(random), MouseButton::right};
        if (i % 100'000 == 9) c.t = 1e300;
        log.clicks.push_back(c);
    }
    return log;
}

// Beside a movie: the crops its "clicks" export asks for at each frame time (k / kRate), one
// a line, for the "replay" export, which makes the same pictures without reading any log.
fs::path cropTablePath(const fs::path& movie) { return movie.string() + ".crops"; }

bool writeCropTable(const fs::path& movie) {
    FfmpegMovieSource movies;
    auto opened = movies.open(movie, {.video = true, .audio = false, .fit = {}});
    if (!std::holds_alternative<std::unique_ptr<MovieDecoder>>(opened)) return false;
    const MovieInfo info = std::get<std::unique_ptr<MovieDecoder>>(opened)->info();
    ExportRequest request; // as runOneExport makes it for "clicks"
    request.source = movie;
    request.log = RecordingEventLog::loadSidecar(movie, info.duration, info.width, info.height);
    request.trimStart = 0;
    request.trimEnd = info.duration;
    request.zoomScale = kZoomScale;
    request.zoom = ZoomMode::clicks;
    const CropFunction plan = makeZoomPlan(request, info.duration, QSize(info.width, info.height));
    if (!plan) return false;
    std::FILE* out = std::fopen(cropTablePath(movie).c_str(), "w");
    if (!out) return false;
    for (int k = 0; k <= int(std::ceil(info.duration * kRate)); ++k) {
        const ZoomState::Rect r = plan(double(k) / kRate);
        std::fprintf(out, "%.17g %.17g %.17g %.17g\n", r.x, r.y, r.width, r.height);
    }
    return std::fclose(out) == 0;
}

std::vector<ZoomState::Rect> readCropTable(const fs::path& movie) {
    std::vector<ZoomState::Rect> rects;
    std::ifstream in(cropTablePath(movie));
    ZoomState::Rect r;
    while (in >> r.x >> r.y >> r.width >> r.height) rects.push_back(r);
    return rects;
}

// One export in this process: the preview's own plan and job, run by the FFmpeg exporter.
int runOneExport(const std::string& kind, const fs::path& movie, const fs::path& destination) {
    FfmpegMovieSource movies;
    MovieInfo info;
    {
        auto opened = movies.open(movie, {.video = true, .audio = false, .fit = {}});
        if (auto* reason = std::get_if<std::string>(&opened)) {
            std::fprintf(stderr, "cannot open %s: %s\n", movie.c_str(), reason->c_str());
            return 1;
        }
        info = std::get<std::unique_ptr<MovieDecoder>>(opened)->info();
    }
    const auto loadStart = std::chrono::steady_clock::now();
    ExportRequest request;
    request.source = movie;
    if (kind != "replay") request.log = RecordingEventLog::loadSidecar(movie, info.duration, info.width, info.height);
    const double loadSeconds = secondsSince(loadStart);
    request.trimStart = 0;
    request.trimEnd = info.duration;
    request.zoomScale = kZoomScale;
    request.zoom = kind == "follow" ? ZoomMode::follow : kind == "clicks" ? ZoomMode::clicks : ZoomMode::off;
    const auto planStart = std::chrono::steady_clock::now();
    CropFunction plan = makeZoomPlan(request, info.duration, QSize(info.width, info.height));
    if (kind == "still") { // no log read: the centre, zoomed as far as the clicks' zoom goes
        const double side = 1 / kZoomScale;
        plan = [side](double) { return ZoomState::Rect{(1 - side) / 2, (1 - side) / 2, side, side}; };
    }
    if (kind == "replay") { // the crops of a "clicks" export, from the table beside the movie
        std::vector<ZoomState::Rect> rects = readCropTable(movie);
        if (rects.empty()) {
            std::fprintf(stderr, "no crop table beside %s\n", movie.c_str());
            return 1;
        }
        plan = [rects = std::move(rects)](double t) {
            return rects[std::size_t(std::clamp<long long>(std::llround(t * kRate), 0, (long long)rects.size() - 1))];
        };
    }
    const double planSeconds = secondsSince(planStart);
    const ExportFormat format = kind == "gif" ? ExportFormat::gif : ExportFormat::mp4;
    const auto exportStart = std::chrono::steady_clock::now();
    const MovieExportResult result = movies.exportMovie(exportJob(request, destination, format, std::move(plan)));
    if (const auto* error = std::get_if<ExportError>(&result)) {
        std::fprintf(stderr, "%s\n", error->message().c_str());
        return 1;
    }
    std::printf("clicks %zu load %.3f plan %.3f export %.3f\n", request.log.clicks.size(), loadSeconds, planSeconds,
                secondsSince(exportStart));
    return 0;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

// Seeks of the preview's player, paused, in an offscreen window of the preview's size. Prints
// "drag served N of M p50 A p95 B single p50 C p95 D" in milliseconds.
int runSeeks(const fs::path& movie) {
    FfmpegMovieSource movies;
    double duration = 0;
    {
        auto opened = movies.open(movie, {.video = true, .audio = false, .fit = {}});
        if (auto* reason = std::get_if<std::string>(&opened)) {
            std::fprintf(stderr, "cannot open: %s\n", reason->c_str());
            return 1;
        }
        duration = std::get<std::unique_ptr<MovieDecoder>>(opened)->info().duration;
    }
    PlayerWidget player(movies, {});
    player.resize(860, 520);
    player.show();
    player.setMovie(movie);
    player.setDuration(duration);

    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<double, qint64>> asked; // requested time, when (ns)
    std::vector<double> served;                   // milliseconds from a request to its picture
    QObject::connect(&player, &PlayerWidget::positionChanged, [&](double t) {
        for (auto it = asked.rbegin(); it != asked.rend(); ++it)
            if (it->first == t) {
                served.push_back((clock.nsecsElapsed() - it->second) / 1e6);
                asked.erase(std::next(it).base());
                return;
            }
    });
    // Waits in the event loop as the preview's window does, woken by the next event (a picture
    // shown) or by the deadline's timer; a loop spinning on processEvents would take the
    // decoder's CPU away from it.
    auto waitUntil = [](const std::function<bool()>& done, int ms) {
        QElapsedTimer waited;
        waited.start();
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        deadline.start(ms);
        while (!done() && waited.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    };
    waitUntil([&] { return !player.shownPicture().isNull(); }, 30'000);

    // A drag: a seek every 16 ms from 1 s to the end less 1 s, 150 of them.
    constexpr int kDragSeeks = 150;
    for (int i = 0; i < kDragSeeks; ++i) {
        const double t = 1 + (duration - 2) * i / (kDragSeeks - 1);
        asked.push_back({t, clock.nsecsElapsed()});
        player.seek(t);
        const qint64 next = clock.nsecsElapsed() + 16'000'000;
        waitUntil([&] { return clock.nsecsElapsed() >= next; }, 16);
    }
    waitUntil([&] { return asked.empty() || served.size() >= kDragSeeks; }, 3000);
    const std::vector<double> drag = served;
    asked.clear();
    served.clear();

    // Single seeks, each waited for.
    std::mt19937 random(23);
    std::uniform_real_distribution<double> anywhere(0.5, duration - 0.5);
    for (int i = 0; i < 40; ++i) {
        const double t = anywhere(random);
        asked.push_back({t, clock.nsecsElapsed()});
        player.seek(t);
        waitUntil([&] { return asked.empty(); }, 10'000);
    }
    std::printf("drag served %zu of %d p50 %.1f p95 %.1f single p50 %.1f p95 %.1f\n", drag.size(), kDragSeeks,
                percentile(drag, 0.5), percentile(drag, 0.95), percentile(served, 0.5), percentile(served, 0.95));
    return 0;
}

// Plays the movie in the preview's player (offscreen, no sound: the steady clock leads) for
// `seconds` and prints the pictures shown.
int runPlayback(const fs::path& movie, double seconds) {
    FfmpegMovieSource movies;
    PlayerWidget player(movies, {});
    player.resize(860, 520);
    player.show();
    player.setMovie(movie);
    player.setDuration(seconds + 1);
    int shown = 0;
    QObject::connect(&player, &PlayerWidget::positionChanged, [&shown] { ++shown; });
    player.play();
    QTimer::singleShot(int(seconds * 1000), qApp, &QApplication::quit);
    QApplication::exec();
    std::printf("shown %d pictures in %.0f s\n", shown, seconds);
    return 0;
}

// The sendcmd script that makes ffmpeg's crop show tocka's follow path frame by frame. The
// crop is `exact` (odd places and sizes kept, as near tocka's sub-pixel crop as ffmpeg gets); the
// graph puts a `null` between crop and scale: a crop resized by a command updates its own output
// link, so a scale right after it would not see the new size and would read the picture wrong.
void writeCropScript(const fs::path& movie, double seconds, const fs::path& script) {
    ExportRequest request;
    request.source = movie;
    request.log = RecordingEventLog::loadSidecar(movie, seconds, kWidth, kHeight);
    request.trimEnd = seconds;
    request.zoom = ZoomMode::follow;
    request.zoomScale = kZoomScale;
    const CropFunction plan = makeZoomPlan(request, seconds, QSize(kWidth, kHeight));
    std::ofstream out(script);
    for (int n = 0; n < int(std::lround(seconds * kRate)); ++n) {
        const double t = double(n) / kRate;
        const ZoomState::Rect r = plan(t);
        out << t << " crop w " << std::lround(r.width * kWidth) << ", crop h " << std::lround(r.height * kHeight)
            << ", crop x " << std::lround(r.x * kWidth) << ", crop y " << std::lround(r.y * kHeight) << ";\n";
    }
}

// The crop's scaling alone, in this process: `frames` pictures of a 1280x800 4:2:0 source cropped
// at 1/1.8 moving by fractions of a pixel each picture and scaled back to 1280x800, by tocka's
// scaler (`kernels`) or by swscale's bicubic as ffmpeg's crop and scale filters run it (the crop
// rounded to whole pixels, its size fixed, the planes read from the crop's place). Returns the
// thread's CPU milliseconds per picture.
double scaleCpuPerPicture(const std::string& who, int frames) {
    const int cw = (kWidth + 1) / 2, ch = (kHeight + 1) / 2;
    std::vector<std::uint8_t> planes[3] = {std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight),
                                           std::vector<std::uint8_t>(std::size_t(cw) * ch),
                                           std::vector<std::uint8_t>(std::size_t(cw) * ch)};
    std::vector<std::uint8_t> outPlanes[3] = {planes[0], planes[1], planes[2]};
    std::mt19937 random(5);
    for (auto& plane : planes)
        for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = std::uint8_t((i * 7 + (random() & 31)) & 255);
    const double w = kWidth / kZoomScale, h = kHeight / kZoomScale;
    const auto cropAt = [&](int n) {
        return QRectF(100 + 1.37 * n, 60 + 0.71 * n, w, h); // stays inside for 300 pictures
    };
    const auto& ff = FFmpegMovieLibrary::shared();
    SwsContext* sws = nullptr;
    if (who == "swscale") {
        if (!ff.error.empty()) return NAN;
        sws = ff.sws_getContext(int(std::lround(w)), int(std::lround(h)), AV_PIX_FMT_YUV420P, kWidth, kHeight,
                                AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws) return NAN;
    }
    const yuv420::ScaleKernels kernels = who == "tocka-plain"  ? yuv420::ScaleKernels::plain
                                         : who == "tocka-sse2" ? yuv420::ScaleKernels::sse2
                                                               : yuv420::ScaleKernels::avx2;
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (int n = 0; n < frames; ++n) {
        const QRectF crop = cropAt(n % 300);
        if (sws) {
            const int x = int(std::lround(crop.x())), y = int(std::lround(crop.y()));
            const std::uint8_t* from[4] = {planes[0].data() + std::ptrdiff_t(y) * kWidth + x,
                                           planes[1].data() + std::ptrdiff_t(y / 2) * cw + x / 2,
                                           planes[2].data() + std::ptrdiff_t(y / 2) * cw + x / 2, nullptr};
            const int fromStride[4] = {kWidth, cw, cw, 0};
            std::uint8_t* to[4] = {outPlanes[0].data(), outPlanes[1].data(), outPlanes[2].data(), nullptr};
            const int toStride[4] = {kWidth, cw, cw, 0};
            ff.sws_scale(sws, from, fromStride, 0, int(std::lround(h)), to, toStride);
        } else {
            Yuv420ConstPlanes source;
            Yuv420Planes target;
            for (int p = 0; p < 3; ++p) {
                source.data[p] = planes[p].data(), target.data[p] = outPlanes[p].data();
                source.stride[p] = target.stride[p] = p == 0 ? kWidth : cw;
            }
            source.width = target.width = kWidth;
            source.height = target.height = kHeight;
            yuv420::scaleArea(source, crop, target, kernels);
        }
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    if (sws) ff.sws_freeContext(sws);
    return ((end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6) / frames;
}

// Section 6: the scalers taking turns over `rounds` rounds of `frames` pictures each.
void compareScalers(int frames, int rounds) {
    const char* who[] = {"swscale", "tocka", "tocka-sse2"};
    std::vector<double> cost[3];
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < 3; ++i) {
            const int k = (i + round) % 3; // who goes first turns
            cost[k].push_back(scaleCpuPerPicture(who[k], frames));
        }
    std::printf("\nCrop scaling alone, 1280x800 from a moving 1/%.1f crop, %d pictures, %d rounds (CPU ms a picture)\n",
                kZoomScale, frames, rounds);
    for (int k = 0; k < 3; ++k) {
        std::printf("  %-11s median %.3f  (", who[k], percentile(cost[k], 0.5));
        for (std::size_t r = 0; r < cost[k].size(); ++r) std::printf("%s%.3f", r ? " " : "", cost[k][r]);
        std::printf(")\n");
    }
    std::printf("  tocka/swscale %.2f, tocka-sse2/swscale %.2f (bicubic %s)\n",
                percentile(cost[1], 0.5) / percentile(cost[0], 0.5), percentile(cost[2], 0.5) / percentile(cost[0], 0.5),
                yuv420::bestScaleKernels() == yuv420::ScaleKernels::avx2 ? "with AVX2" : "without AVX2");
}

void printRow(const char* name, const ChildCost& c, const fs::path& file) {
    std::printf("  %-30s wall %7.2f s  cpu %7.2f s  peak %7.1f MB  size %7.2f MB%s\n", name, c.wall, c.cpu, c.peakMB,
                fileMB(file), c.status == 0 ? "" : "  FAILED");
    if (c.status != 0) std::printf("    %s\n", c.err.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--export") == 0) {
        QCoreApplication app(argc, argv);
        return runOneExport(argv[2], argv[3], argv[4]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--scale") == 0) {
        std::printf("%.3f ms a picture\n", scaleCpuPerPicture(argv[2], std::max(1, std::atoi(argv[3]))));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--seek") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runSeeks(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--play") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return runPlayback(argv[2], std::atof(argv[3]));
    }
    QCoreApplication app(argc, argv);
    // [SECONDS] [--only gif|follow|clicks|seek|play] [--rounds N]
    double seconds = 30;
    std::string only;
    int followRounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) followRounds = std::max(1, std::atoi(argv[++i]));
        else seconds = std::atof(argv[i]);
    }
    const auto runs = [&only](const char* section) { return only.empty() || only == section; };
    if (only == "scale") { // needs no recording
        compareScalers(300, followRounds);
        return 0;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    QTemporaryDir dir;
    // RECORDING_BENCH_KEEP=1 keeps the movies made, to look at them afterwards.
    if (std::getenv("RECORDING_BENCH_KEEP")) dir.setAutoRemove(false);
    const fs::path root = dir.path().toStdString();
    const fs::path movie = root / "recording.mov";
    const std::string secondsText = std::to_string(seconds);

    ChildCost made = measureRun(ffmpegArgs(
        {"-f", "lavfi", "-i", "testsrc2=size=1280x800:rate=30:duration=" + secondsText, "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=48000:duration=" + secondsText, "-vf",
         "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-bf", "0", "-crf",
         "18", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range", "tv", "-c:a", "aac", "-ar", "48000", "-ac", "2", movie.string()}));
    if (made.status != 0) {
        std::fprintf(stderr, "fixture failed: %s\n", made.err.c_str());
        return 1;
    }
    RecordingEventLog::writeSidecar(wanderingLog(seconds), movie);
    std::printf("files in %s\n", root.c_str());
    std::printf("recording: %.0f s %dx%d %d fps, %.2f MB; runs one after another on this machine\n", seconds, kWidth,
                kHeight, kRate, fileMB(movie));

    // 1. GIF.
    if (runs("gif")) {
        const fs::path peerGif = root / "peer.gif", ourGif = root / "tocka.gif";
        const std::string gifGraph = "fps=15,scale=800:-2:flags=lanczos,split[a][b];[a]palettegen[p];[b][p]paletteuse";
        const ChildCost peerGifRun = measureRun(ffmpegArgs({"-i", movie.string(), "-lavfi", gifGraph, peerGif.string()}));
        const ChildCost ourGifRun = measureRun({self, "--export", "gif", movie.string(), ourGif.string()});
        const std::string gifRef = "[1:v]fps=15,scale=800:-2:flags=lanczos,format=yuv444p[ref];[0:v]fps=15,format=yuv444p[g];[g][ref]ssim";
        std::printf("\nGIF 15 fps, 800 px\n");
        printRow("ffmpeg palettegen+paletteuse", peerGifRun, peerGif);
        printRow("tocka", ourGifRun, ourGif);
        const double peerGifSsim = ssimOf({peerGif.string(), movie.string()}, gifRef);
        const double ourGifSsim = ssimOf({ourGif.string(), movie.string()}, gifRef);
        std::printf("  SSIM to the scaled source: ffmpeg %.4f, tocka %.4f\n", peerGifSsim, ourGifSsim);
        std::printf("  tocka/ffmpeg: wall %.2f, peak memory %.2f, size %.2f; SSIM difference %+.4f\n",
                    ourGifRun.wall / peerGifRun.wall, ourGifRun.peakMB / peerGifRun.peakMB,
                    fileMB(ourGif) / fileMB(peerGif), ourGifSsim - peerGifSsim);
    }

    // 2. Zoomed MP4 on the follow path, several rounds taking turns (who goes first alternates):
    // on a shared machine one run of each varies by more than the two differ.
    if (runs("follow")) {
        const fs::path script = root / "crop.cmd", peerZoom = root / "peer-follow.mp4", ourZoom = root / "tocka-follow.mp4";
        writeCropScript(movie, seconds, script);
        const std::vector<std::string> peerArgs = ffmpegArgs(
            {"-i", movie.string(), "-filter_complex",
             "[0:v]sendcmd=f=" + script.string() + ",crop=w=" + std::to_string(kWidth) + ":h=" + std::to_string(kHeight) +
                 ":x=0:y=0:exact=1,null,scale=" + std::to_string(kWidth) + ":" + std::to_string(kHeight) +
                 ":flags=bicubic,format=yuv420p[v]",
             "-map", "[v]", "-map", "0:a", "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-color_primaries", "bt709",
             "-color_trc", "bt709", "-colorspace", "bt709", "-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2",
             "-movflags", "+faststart", peerZoom.string()});
        const std::vector<std::string> ourArgs{self, "--export", "follow", movie.string(), ourZoom.string()};
        std::printf("\nMP4 zoomed on the follow path (x%.1f), CRF 18, preset medium, AAC 192k; %d rounds\n", kZoomScale,
                    followRounds);
        std::vector<double> peerWall, peerCpu, ourWall, ourCpu, wallRatio, cpuRatio;
        for (int round = 0; round < followRounds; ++round) {
            ChildCost peerRun, ourRun;
            if (round % 2 == 0) {
                peerRun = measureRun(peerArgs);
                ourRun = measureRun(ourArgs);
            } else {
                ourRun = measureRun(ourArgs);
                peerRun = measureRun(peerArgs);
            }
            std::printf(" round %d (%s first)\n", round + 1, round % 2 == 0 ? "ffmpeg" : "tocka");
            printRow("ffmpeg sendcmd crop + scale", peerRun, peerZoom);
            printRow("tocka", ourRun, ourZoom);
            std::printf("  tocka/ffmpeg: wall %.2f, cpu %.2f\n", ourRun.wall / peerRun.wall, ourRun.cpu / peerRun.cpu);
            peerWall.push_back(peerRun.wall), peerCpu.push_back(peerRun.cpu);
            ourWall.push_back(ourRun.wall), ourCpu.push_back(ourRun.cpu);
            wallRatio.push_back(ourRun.wall / peerRun.wall), cpuRatio.push_back(ourRun.cpu / peerRun.cpu);
        }
        const auto spread = [](const std::vector<double>& v) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f-%.2f", *std::min_element(v.begin(), v.end()),
                          *std::max_element(v.begin(), v.end()));
            return std::string(text);
        };
        const double zoomSsim = ssimOf({ourZoom.string(), peerZoom.string()}, "[0:v][1:v]ssim");
        std::printf("  medians: ffmpeg wall %.2f s cpu %.2f s; tocka wall %.2f s cpu %.2f s\n", percentile(peerWall, 0.5),
                    percentile(peerCpu, 0.5), percentile(ourWall, 0.5), percentile(ourCpu, 0.5));
        std::printf("  tocka/ffmpeg: wall %.2f (%s), cpu %.2f (%s), size %.2f; SSIM between them %.4f\n",
                    percentile(wallRatio, 0.5), spread(wallRatio).c_str(), percentile(cpuRatio, 0.5),
                    spread(cpuRatio).c_str(), fileMB(ourZoom) / fileMB(peerZoom), zoomSsim);
    }

    // 3. A sidecar of 10^6 clicks.
    if (runs("clicks")) {
        const fs::path bigMovie = root / "many.mov", bareMovie = root / "bare.mov", fewMovie = root / "few.mov";
        fs::copy_file(movie, bigMovie);
        fs::copy_file(movie, bareMovie);
        fs::copy_file(movie, fewMovie);
        RecordingEventLog::writeSidecar(millionClicksLog(seconds), bigMovie);
        RecordingEventLog::writeSidecar(wanderingLog(seconds), fewMovie);
        const ChildCost bareRun = measureRun({self, "--export", "clicks", bareMovie.string(), (root / "bare.mp4").string()});
        const ChildCost stillRun = measureRun({self, "--export", "still", bareMovie.string(), (root / "still.mp4").string()});
        const ChildCost fewRun = measureRun({self, "--export", "clicks", fewMovie.string(), (root / "few.mp4").string()});
        const ChildCost bigRun = measureRun({self, "--export", "clicks", bigMovie.string(), (root / "many.mp4").string()});
        const bool tabled = writeCropTable(bigMovie);
        const ChildCost replayRun =
            measureRun({self, "--export", "replay", bigMovie.string(), (root / "replayed.mp4").string()});
        std::printf("\nMP4 \"Zoom into clicks\"; sidecar of 10^6 clicks %.1f MB\n",
                    fileMB(RecordingEventLog::sidecarPath(bigMovie)));
        printRow("no sidecar (no zoom)", bareRun, root / "bare.mp4");
        std::printf("    %s", bareRun.out.c_str());
        printRow("no sidecar, every frame cropped", stillRun, root / "still.mp4");
        std::printf("    %s", stillRun.out.c_str());
        printRow("sidecar of 10 clicks", fewRun, root / "few.mp4");
        std::printf("    %s", fewRun.out.c_str());
        printRow("sidecar of 10^6 clicks", bigRun, root / "many.mp4");
        std::printf("    %s", bigRun.out.c_str());
        printRow("its crops replayed, no log", replayRun, root / "replayed.mp4");
        std::printf("    %s", tabled ? replayRun.out.c_str() : "the crop table was not written\n");
        std::printf("  10^6 clicks / its crops replayed: wall %.2f, cpu %.2f, peak memory %.2f; the same movie: %s\n",
                    bigRun.wall / replayRun.wall, bigRun.cpu / replayRun.cpu, bigRun.peakMB / replayRun.peakMB,
                    sameFile(root / "many.mp4", root / "replayed.mp4") ? "yes" : "no");
        std::printf("  10^6 clicks / no sidecar: wall %.2f, peak memory %.2f; 10^6 clicks / no sidecar, cropped: wall %.2f,"
                    " cpu %.2f; 10^6 / 10 clicks: wall %.2f, peak %.2f\n",
                    bigRun.wall / bareRun.wall, bigRun.peakMB / bareRun.peakMB, bigRun.wall / stillRun.wall,
                    bigRun.cpu / stillRun.cpu, bigRun.wall / fewRun.wall, bigRun.peakMB / fewRun.peakMB);
    }

    // 4. Seeks of the preview's player.
    if (runs("seek")) {
        const ChildCost seeks = measureRun({self, "--seek", movie.string()});
        std::printf("\nPreview player seeks to the picture shown, ms (offscreen, paused)\n  %s%s", seeks.out.c_str(),
                    seeks.status == 0 ? "" : seeks.err.c_str());
    }

    // 5. Playback beside ffplay.
    if (runs("play")) {
        const std::string playSeconds = "20";
        const ChildCost ourPlay = measureRun({self, "--play", movie.string(), playSeconds});
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        const ChildCost peerPlay = measureRun({"ffplay", "-v", "error", "-an", "-autoexit", "-x", "860", "-y", "520", "-t",
                                               playSeconds, movie.string()});
        std::printf("\nPlayback, 20 s in an 860x520 window drawn offscreen, no sound\n");
        std::printf("  %-30s wall %7.2f s  cpu %7.2f s  peak %7.1f MB%s\n", "ffplay", peerPlay.wall, peerPlay.cpu,
                    peerPlay.peakMB, peerPlay.status == 0 ? "" : "  FAILED");
        std::printf("  %-30s wall %7.2f s  cpu %7.2f s  peak %7.1f MB  %s", "tocka player", ourPlay.wall, ourPlay.cpu,
                    ourPlay.peakMB, ourPlay.out.c_str());
        std::printf("  tocka/ffplay CPU %.2f\n", ourPlay.cpu / peerPlay.cpu);
    }
    if (runs("scale")) compareScalers(300, followRounds);
    return 0;
}
