// Burned-in captions against libass, side by side in one run: a 1920×1080 movie (ffmpeg
// testsrc2 with a tone) and a written .srt of 30 cues, exported by tocka (the Auto Captions
// tool's burn-in overlay through the FFmpeg movie export) and by `ffmpeg -vf subtitles=` with
// the same encoder, preset and CRF (libx264, medium, 18) and the same audio (AAC, 192 kb/s).
// Prints wall time and peak memory of each and the ratio.
//
//   burn_in_bench [SECONDS [ROUNDS]]     (default 60 1; rounds alternate which goes first)

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app/shell/notification_bus.h"
#include "app/tools/auto_captions/auto_captions_tool.h"
#include "core/captions/srt.h"
#include "platform/linux/ffmpeg_movie_audio.h"
#include "platform/linux/ffmpeg_movie_source.h"
#include "platform/linux/pocketsphinx_recognizer.h"

using namespace tocka;

namespace {

const char* const kCueTexts[] = {
    "the morning train was late again",
    "so we walked along the river to the old bridge",
    "she opened the window and listened to the rain",
    "my brother likes to cook dinner for the whole family on sunday evenings",
    "the small shop on the corner sells fresh bread",
    "we should check the weather before we drive up into the mountains",
};

double burnSeconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

long burnPeakKilobytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

bool runFfmpeg(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
    if (!p.waitForFinished(3'600'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", args.join(' ').toStdString().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double length = argc > 1 ? std::atof(argv[1]) : 60;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        std::printf("skipped: missing ffmpeg\n");
        return 0;
    }
    QTemporaryDir dir;
    // Keep the tool's settings out of the user's home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));

    // The source: a busy test picture at 30 frames a second and a stereo tone, encoded quickly.
    const QString movie = dir.filePath("source.mp4");
    if (!runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(length), "-f",
                    "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(length), "-ac",
                    "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
                    "192k", "-shortest", movie}))
        return 1;

    // 30 cues over the length, each shown for most of its slot, written where the tool looks.
    std::vector<SRTCue> cues;
    const int cueCount = 30;
    const double slot = length / cueCount;
    for (int i = 0; i < cueCount; ++i)
        cues.push_back(SRTCue{i * slot + 0.1, (i + 1) * slot - 0.2, kCueTexts[i % std::size(kCueTexts)]});
    const QString srtPath = AutoCaptionsTool::captionFile(QUrl::fromLocalFile(movie));
    {
        QFile file(srtPath);
        if (!file.open(QIODevice::WriteOnly)) return 1;
        const std::string text = SRT::text(cues);
        file.write(text.data(), qint64(text.size()));
    }

    FfmpegMovieAudio audio;
    PocketsphinxRecognizer recognizer(std::filesystem::path{});
    NotificationBus bus;
    AutoCaptionsTool tool(AutoCaptionsTool::Services{audio, recognizer, [] { return Availability::yes(); }, {}, bus},
                          std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString(), 3600));
    tool.settings.update([](AutoCaptionsSettings& s) {
        s.enabled = true;
        s.burnIn = true;
    });
    FfmpegMovieSource source;

    double peerTotal = 0;
    double ourTotal = 0;
    const long before = burnPeakKilobytes(RUSAGE_SELF);
    for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const bool peerTurn = (which == 0) == (round % 2 == 0);
            const auto start = std::chrono::steady_clock::now();
            if (peerTurn) {
                // The subtitles filter reads its file name from the filter text: a plain temp path.
                if (!runFfmpeg({"-i", movie, "-vf", QStringLiteral("subtitles=filename=%1").arg(srtPath), "-c:v",
                                "libx264", "-preset", "medium", "-crf", QString::number(FfmpegMovieSource::kCrf),
                                "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", dir.filePath("peer.mp4")}))
                    return 1;
                peerTotal += burnSeconds(std::chrono::steady_clock::now() - start);
            } else {
                MovieExportJob job;
                job.source = movie.toStdString();
                job.destination = dir.filePath("tocka.mp4").toStdString();
                job.format = ExportFormat::mp4;
                job.trimStart = 0;
                job.trimEnd = length;
                job.overlay = tool.burnInOverlay(QUrl::fromLocalFile(movie));
                if (!job.overlay) {
                    std::fprintf(stderr, "the tool gave no burn-in overlay\n");
                    return 1;
                }
                const MovieExportResult result = source.exportMovie(job);
                if (const auto* error = std::get_if<ExportError>(&result)) {
                    std::fprintf(stderr, "%s\n", error->message().c_str());
                    return 1;
                }
                ourTotal += burnSeconds(std::chrono::steady_clock::now() - start);
            }
        }
    }

    std::printf("movie: %.0f s at 1920x1080, 30 fps, %d cues; %d round(s)\n", length, cueCount, rounds);
    std::printf("%-34s %10s %10s %10s\n", "", "wall s", "peak MB", "out MB");
    std::printf("%-34s %10.1f %10.0f %10.1f\n", "ffmpeg -vf subtitles= (libass)", peerTotal / rounds,
                burnPeakKilobytes(RUSAGE_CHILDREN) / 1024.0, QFile(dir.filePath("peer.mp4")).size() / 1e6);
    std::printf("%-34s %10.1f %10.0f %10.1f (process, %.0f before)\n", "tocka export with burn-in", ourTotal / rounds,
                burnPeakKilobytes(RUSAGE_SELF) / 1024.0, QFile(dir.filePath("tocka.mp4")).size() / 1e6,
                before / 1024.0);
    std::printf("time ratio tocka / peer: %.2f\n", ourTotal / peerTotal);
    return 0;
}
