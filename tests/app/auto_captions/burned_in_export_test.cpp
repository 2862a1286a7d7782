// Captions burned into real exports: the tool's overlay through the FFmpeg export pipeline, read
// back frame by frame with the ffmpeg program.

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/shell/notification_bus.h"
#include "app/tools/auto_captions/auto_captions_tool.h"
#include "platform/fake/fake_movie_audio.h"
#include "platform/fake/fake_speech_recognizer.h"
#include "platform/linux/ffmpeg_movie_source.h"
#include "tests/app/recorder/movie_reader.h"

namespace tocka {
namespace {

// Runs a synthetic grey movie through the export pipeline with the tool's overlay attached and
// judges the result by counting pixels in extracted PNG frames. The fixture makes the movie and a
// tool with burn-in on; a test then writes the caption file, exports, and reads frames at chosen
// times. The caption file has to be written before the export, because the overlay is requested
// while the export job is being built. Colour counts and their bounding box stand for the caption,
// so no reference pictures are needed.
struct Painted {
    int count = 0;
    QRect box; // of the pixels found
};

// Pixels close to `color` (each channel within `tolerance`).
Painted pixelsOf(const QImage& image, QColor color, int tolerance) {
    // The box starts as a null QRect, and uniting a null rectangle with another gives the other,
    // so the first hit sets it. With no hit it stays null and the count is 0.
    Painted found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance) {
                ++found.count;
                // A 1x1 rectangle at row y has bottom() equal to y, so box.bottom() is the last
                // matching row itself, not the one after it.
                found.box |= QRect(x, y, 1, 1);
            }
        }
    return found;
}

class BurnedInExport : public testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so the bodies
        // can use the tool without a null check.
        if (!MovieReader::toolsPresent()) GTEST_SKIP() << "no ffmpeg/ffprobe";
        // A calm picture under the caption: grey, so the caption's own pixels stand out.
        const QString grey = dir.filePath("grey.mov");
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                           "color=c=0x808080:s=1920x1080:d=4:r=30", "-c:v", "libx264", "-preset",
                                           "ultrafast", "-pix_fmt", "yuv420p", grey});
        ASSERT_TRUE(p.waitForFinished(120'000) && p.exitCode() == 0);
        movie = grey;
        // The tool is declared after the fakes and the bus, so it is destroyed before them, and
        // the temporary directory goes last.
        tool = std::make_unique<AutoCaptionsTool>(
            AutoCaptionsTool::Services{audio, recognizer, [] { return Availability::yes(); }, {}, bus},
            std::make_shared<DefaultsStore>(dir.filePath("defaults.json").toStdString(), 3600));
        tool->settings.update([](AutoCaptionsSettings& s) {
            s.enabled = true;
            s.burnIn = true;
            s.style = CaptionStyle::bold;
        });
    }

    void writeSrt(const QByteArray& text) {
        // The tool itself names the file, so the text lands where the overlay looks for it.
        // Opening for writing truncates an earlier caption file, and the QFile closes at the end
        // of the function, so the text is on disk before an export starts.
        QFile file(AutoCaptionsTool::captionFile(QUrl::fromLocalFile(movie)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QString exportTo(const QString& name, ExportFormat format, QSize size = {}, CropFunction crop = {}) {
        MovieExportJob job;
        job.source = movie.toStdString();
        job.destination = dir.filePath(name).toStdString();
        job.format = format;
        job.trimStart = 0;
        job.trimEnd = 4;
        job.outputSize = size;
        job.crop = std::move(crop);
        // The overlay is requested anew for each export and so follows the settings and caption
        // file of that moment; the tests that change either between two exports rely on this.
        job.overlay = tool->burnInOverlay(QUrl::fromLocalFile(movie));
        const MovieExportResult result = source.exportMovie(job);
        // Only EXPECT works here, since the ASSERT macros need a function that returns void. After
        // a failed export the path is still returned.
        EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(result));
        return dir.filePath(name);
    }

    QImage frameAt(const QString& file, double t) {
        // The counter gives each extraction its own PNG, so a failed one yields a null image
        // instead of an earlier frame.
        const QString png = dir.filePath(QStringLiteral("frame-%1.png").arg(frames++));
        QProcess p;
        p.start(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-ss", QString::number(t), "-i", file,
                                           "-frames:v", "1", png});
        p.waitForFinished(60'000);
        return QImage(png).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir dir;
    QString movie;
    FakeMovieAudio audio;
    FakeSpeechRecognizer recognizer;
    NotificationBus bus;
    std::unique_ptr<AutoCaptionsTool> tool;
    FfmpegMovieSource source;
    int frames = 0;
};

TEST_F(BurnedInExport, BoldCaptionsSitCentredAboveTheMarginOnlyWhileTheirCueShows) {
    writeSrt("1\n00:00:01,000 --> 00:00:02,000\nburned into the export\n");
    const QString mp4 = exportTo("out.mp4", ExportFormat::mp4);
    const QColor yellow(0xFF, 0xE1, 0x4D);

    const QImage inside = frameAt(mp4, 1.5);
    ASSERT_EQ(inside.size(), QSize(1920, 1080));
    // The tolerance absorbs the colour shift of YUV encoding yet keeps the background out: blue is
    // 77 in the yellow and 128 in the grey, 51 apart and well over 24.
    const Painted letters = pixelsOf(inside, yellow, 24);
    ASSERT_GT(letters.count, 500);
    EXPECT_NEAR(letters.box.center().x(), 960, 4);
    // Nothing of the caption (letters, outline, shadow) below the block's bottom, 76 px above the
    // frame's; the letters end within its padding and a descender of it.
    const Painted notGrey = [&] {
        // Only the count is used here; the box stays null. Rows 1004 to 1079 are searched, and a
        // channel between 116 and 140 still passes as grey.
        Painted p;
        for (int y = 1080 - 76; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                const QColor c = inside.pixelColor(x, y);
                if (std::abs(c.red() - 128) > 12 || std::abs(c.green() - 128) > 12 || std::abs(c.blue() - 128) > 12) ++p.count;
            }
        return p;
    }();
    EXPECT_EQ(notGrey.count, 0) << "caption pixels below the margin";
    // Together with the next check this puts the last yellow row between 965 and 1003.
    EXPECT_GT(letters.box.bottom(), 1080 - 76 - 40);
    EXPECT_LT(letters.box.bottom(), 1080 - 76);

    // One time before the cue and two after its end at 2 s.
    for (double t : {0.5, 2.5, 3.5}) EXPECT_EQ(pixelsOf(frameAt(mp4, t), yellow, 24).count, 0) << t;

    // The cue's times edited in the .srt move the caption in the next export.
    writeSrt("1\n00:00:02,500 --> 00:00:03,500\nburned into the export\n");
    const QString moved = exportTo("moved.mp4", ExportFormat::mp4);
    // 1.5 s lay inside the old cue and lies outside the new one, so yellow here would mean the old
    // times were still in use.
    EXPECT_EQ(pixelsOf(frameAt(moved, 1.5), yellow, 24).count, 0);
    EXPECT_GT(pixelsOf(frameAt(moved, 3.0), yellow, 24).count, 500);
}

// Captions are blended into the decoded YUV pictures; in every style they look as the same
// caption composited over the RGB picture does, and the frame away from them is the source's.
TEST_F(BurnedInExport, BlendedCaptionsMatchTheRgbComposite) {
    writeSrt("1\n00:00:01,000 --> 00:00:02,000\nthe same words either way\n");
    const QImage under = frameAt(movie, 1.5);
    ASSERT_EQ(under.size(), QSize(1920, 1080));
    for (CaptionStyle style : {CaptionStyle::classic, CaptionStyle::bold, CaptionStyle::minimal, CaptionStyle::brand}) {
        tool->settings.update([&](AutoCaptionsSettings& s) { s.style = style; });
        // Each style overwrites the same movie; the frame is read before the next export starts.
        const QImage blended = frameAt(exportTo("blended.mp4", ExportFormat::mp4), 1.5);
        const std::optional<ExportOverlay::Placed> placed =
            tool->burnInOverlay(QUrl::fromLocalFile(movie))->image(1.5, QSize(1920, 1080));
        ASSERT_TRUE(placed) << int(style);
        const QImage composited = MovieSource::compositeFrame(under, {}, QSize(1920, 1080), placed);
        ASSERT_EQ(blended.size(), composited.size());
        const QRect box(placed->topLeft, placed->image.size());
        long captionPixels = 0;
        double difference = 0;
        int outsideWorst = 0;
        for (int y = 0; y < 1080; ++y)
            for (int x = 0; x < 1920; ++x) {
                const QRgb a = blended.pixel(x, y), b = composited.pixel(x, y);
                const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                // The encoder's blocks around the caption (16 px) may differ a little.
                if (box.adjusted(-16, -16, 16, 16).contains(x, y)) {
                    // Only pixels that the composite changes are counted, so untouched background
                    // inside the box cannot dilute the mean.
                    if (b != under.pixel(x, y)) ++captionPixels, difference += d;
                } else {
                    outsideWorst = std::max(outsideWorst, d);
                }
            }
        EXPECT_GT(captionPixels, 1000) << int(style);
        // d sums three channels, hence the division by 3: a mean sum of 15 per pixel is 5 per
        // channel and passes, 18 is 6 and fails. The maximum with 1 avoids dividing by zero, as
        // the check before it does not end the test.
        EXPECT_LT(difference / 3 / double(std::max(1L, captionPixels)), 6.0) << int(style);
        EXPECT_LE(outsideWorst, 9) << int(style);
    }
}

TEST_F(BurnedInExport, AVerticalClipPlacesItHigherAndGifsCarryNone) {
    writeSrt("1\n00:00:00,000 --> 00:00:04,000\nclip caption\n");
    const QColor yellow(0xFF, 0xE1, 0x4D);
    const QString clip = exportTo("clip.mp4", ExportFormat::mp4, QSize(1080, 1920), [](double) {
        // A centred 9:16 cut in fractions of the source: 1080 * 1080 / 1920 is 607.5 px wide, or
        // 0.316 of 1920, starting at 0.342, at full height.
        return ZoomState::Rect{0.5 - 0.5 * (1080.0 * 1080 / 1920) / 1920, 0, (1080.0 * 1080 / 1920) / 1920, 1};
    });
    const QImage frame = frameAt(clip, 1.0);
    ASSERT_EQ(frame.size(), QSize(1080, 1920));
    const Painted letters = pixelsOf(frame, yellow, 24);
    ASSERT_GT(letters.count, 300);
    EXPECT_LT(letters.box.bottom(), 1920 - 134);
    // With the check above, the last yellow row must lie between 1737 and 1785.
    EXPECT_GT(letters.box.bottom(), 1920 - 134 - 50);
    EXPECT_NEAR(letters.box.center().x(), 540, 4);

    // This job gets the overlay too, since burnInOverlay is not told the format; leaving it out of
    // a GIF is up to the export.
    const QString gif = exportTo("clip.gif", ExportFormat::gif);
    EXPECT_EQ(pixelsOf(frameAt(gif, 1.0), yellow, 24).count, 0);
}

TEST_F(BurnedInExport, NoCaptionsWithoutBurnInOrCues) {
    writeSrt("1\n00:00:01,000 --> 00:00:02,000\nnot wanted\n");
    tool->settings.update([](AutoCaptionsSettings& s) { s.burnIn = false; });
    EXPECT_EQ(tool->burnInOverlay(QUrl::fromLocalFile(movie)), nullptr);
    // Burn-in goes back on so that the second null can only come from the file without cues.
    tool->settings.update([](AutoCaptionsSettings& s) { s.burnIn = true; });
    writeSrt("garbage without cues");
    EXPECT_EQ(tool->burnInOverlay(QUrl::fromLocalFile(movie)), nullptr);
}

} // namespace
} // namespace tocka
