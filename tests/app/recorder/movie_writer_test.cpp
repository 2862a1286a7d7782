#include "platform/linux/ffmpeg_movie_writer.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <thread>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/recorder/movie_reader.h"

namespace tocka {
namespace {

// Being far from zero, it makes a writer that took uptimes for movie times give wrong durations.
constexpr double kStart = 500.0; // uptime of the first frame

QImage solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The view points into the image's own pixels, so the image must outlive it.
CaptureFrameView view(const QImage& image, double time) {
    return {image.constBits(), image.width(), image.height(), int(image.bytesPerLine()), time};
}

// Gives interleaved stereo with the same value left and right. `offset` is the number of frames
// already produced, which keeps the phase running from block to block without clicks. A peak of
// 0.5 means an RMS of about 0.35, which is why the tests take more than 0.3 as sound.
std::vector<float> sine(int frames, double hz, std::int64_t offset = 0) {
    std::vector<float> out(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(2 * M_PI * hz * double(offset + i) / 48000.0));
        out[2 * std::size_t(i)] = out[2 * std::size_t(i) + 1] = v;
    }
    return out;
}

// Appends `seconds` of sine to `track` in 1024-frame blocks from `from`.
void feedSine(FfmpegMovieWriter& writer, int track, double from, double seconds) {
    // Half a second is 24,000 frames: 23 full blocks of 1024 and a last one of 448.
    const int total = int(seconds * 48000);
    for (int done = 0; done < total; done += 1024) {
        const std::vector<float> block = sine(std::min(1024, total - done), 440, done);
        writer.appendAudio(track, block.data(), int(block.size() / 2), from + done / 48000.0);
    }
}

// A sink that keeps bytes in a file and refuses everything after `budget` bytes, as a full disk
// would: the write that reaches the limit still puts down what fits.
class FailingSink final : public MovieByteSink {
public:
    // The stream opens path_, not the parameter, which has been moved from by then. This relies on
    // path_ being declared before out_, as members are initialised in that order.
    FailingSink(std::string path, std::size_t budget) : path_(std::move(path)), out_(path_, std::ios::binary), budget_(budget) {}
    bool write(const std::uint8_t* data, std::size_t size) override {
        if (failed_) return false;
        // With a budget of 10 and 8 bytes written, a write of 5 puts down 2 and fails, while a
        // write of 2 fills the budget and succeeds. written_ can't pass budget_, so the
        // subtraction doesn't wrap.
        const std::size_t fits = std::min(size, budget_ - written_);
        out_.write(reinterpret_cast<const char*>(data), std::streamsize(fits));
        written_ += fits;
        failed_ = fits < size;
        return !failed_;
    }
    std::string error() const override { return failed_ ? "No space left on device" : ""; }
    bool cutBack(std::uint64_t size) override {
        // Bytes still in the stream's buffer would otherwise reach the file after it was
        // shortened. The seek below matters too: the old position lies past the new end, and
        // writing there would leave a hole. A sink that has failed goes on refusing writes after
        // the cut.
        out_.flush();
        std::error_code ec;
        std::filesystem::resize_file(path_, size, ec);
        out_.seekp(std::streamoff(size));
        return !ec;
    }
    std::string finish() override {
        out_.close();
        return path_;
    }
    void discard() override {}
    // Counts the bytes put down, and cutBack() doesn't lower it.
    std::size_t written() const { return written_; }

private:
    std::string path_;
    std::ofstream out_;
    std::size_t budget_;
    std::size_t written_ = 0;
    bool failed_ = false;
};

class MovieWriterTest : public testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running.
    void SetUp() override {
        if (!MovieReader::toolsPresent()) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
        ASSERT_TRUE(dir_.isValid());
    }
    std::string path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)).toStdString(); }

    // A failed open is recorded without stopping the test and gives a null writer, so callers
    // assert it.
    static std::unique_ptr<FfmpegMovieWriter> openWriter(MovieSettings settings, std::unique_ptr<MovieByteSink> sink,
                                                        FfmpegMovieWriter::FailureHandler onFailure = {}) {
        FfmpegMovieWriter::OpenResult opened = FfmpegMovieWriter::open(settings, std::move(sink), std::move(onFailure));
        EXPECT_TRUE(opened.writer) << opened.error;
        return std::move(opened.writer);
    }
    std::unique_ptr<MovieFile> newFile(const char* name) {
        auto made = MovieFile::create(path(name));
        EXPECT_TRUE(std::holds_alternative<std::unique_ptr<MovieFile>>(made));
        return std::move(std::get<std::unique_ptr<MovieFile>>(made));
    }

    QTemporaryDir dir_;
};

TEST_F(MovieWriterTest, WritesTaggedVideoThenAacTracksLastingFromFirstFrameToStop) {
    struct Case {
        VideoCodecChoice codec;
        const char* codecName;
        const char* tag;
        int audioTracks;
    };
    const Case cases[] = {{VideoCodecChoice::h264, "h264", "avc1", 1}, {VideoCodecChoice::hevc, "hevc", "hvc1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codecName);
        const std::string file = path(c.codecName) + ".mov";
        MovieSettings settings{{320, 240}, 30, c.codec, 4'000'000, c.audioTracks};
        auto writer = openWriter(settings, newFile((std::string(c.codecName) + ".mov").c_str()));
        ASSERT_TRUE(writer);
        // Frames at 336x252 are scaled to the movie's size; the screen changes twice only.
        const QImage a = solid(336, 252, QColor(30, 180, 60)), b = solid(336, 252, QColor(200, 40, 90));
        ASSERT_TRUE(writer->appendVideo(view(a, kStart)));
        EXPECT_EQ(writer->startTime(), kStart);
        // The sound runs from 0.2 s before the first picture to 1.5 s after it. It must neither
        // move the start nor shorten the movie, which lasts 2.5 s.
        for (int t = 0; t < c.audioTracks; ++t) feedSine(*writer, t, kStart - 0.2, 1.7); // starts before the picture
        ASSERT_TRUE(writer->appendVideo(view(b, kStart + 0.5)));
        const FfmpegMovieWriter::Finish done = writer->finish(kStart + 2.5); // long after the last change
        EXPECT_EQ(done.outcome, FfmpegMovieWriter::Finish::Outcome::saved);
        EXPECT_FALSE(done.endedEarly);
        EXPECT_DOUBLE_EQ(done.duration, 2.5);
        EXPECT_EQ(done.path, file);

        const QJsonObject probe = MovieReader::probe(QString::fromStdString(file));
        const QJsonArray streams = probe.value("streams").toArray();
        ASSERT_EQ(streams.size(), 1 + c.audioTracks);
        const QJsonObject v = streams[0].toObject();
        EXPECT_EQ(v.value("codec_type").toString(), "video");
        EXPECT_EQ(v.value("codec_name").toString(), c.codecName);
        EXPECT_EQ(v.value("codec_tag_string").toString(), c.tag);
        EXPECT_EQ(v.value("pix_fmt").toString(), "yuv420p");
        EXPECT_EQ(v.value("width").toInt(), 320);
        EXPECT_EQ(v.value("height").toInt(), 240);
        EXPECT_EQ(v.value("color_space").toString(), "bt709");
        EXPECT_EQ(v.value("color_transfer").toString(), "bt709");
        EXPECT_EQ(v.value("color_primaries").toString(), "bt709");
        for (int t = 1; t <= c.audioTracks; ++t) {
            const QJsonObject audio = streams[t].toObject();
            EXPECT_EQ(audio.value("codec_type").toString(), "audio");
            EXPECT_EQ(audio.value("codec_name").toString(), "aac");
            EXPECT_EQ(audio.value("sample_rate").toString(), "48000");
            EXPECT_EQ(audio.value("channels").toInt(), 2);
        }
        EXPECT_NEAR(probe.value("format").toObject().value("duration").toString().toDouble(), 2.5, 0.1);

        // The colours survive the BT.709 round trip (a BT.601 matrix tagged BT.709 would not).
        const QString movie = QString::fromStdString(file);
        // 0.1 s falls in the first picture. 2.3 s falls in the second, which came at 0.5 s and has
        // to be held until the stop.
        for (const auto& [at, colour] : {std::pair{0.1, QColor(30, 180, 60)}, std::pair{2.3, QColor(200, 40, 90)}}) {
            const QByteArray rgb = MovieReader::rgbFrame(movie, at);
            ASSERT_EQ(rgb.size(), 320 * 240 * 3) << at;
            // Row 120, column 160, three bytes a pixel: byte 115,680. The casts below are needed
            // because char may be signed, and 200 would then read as -56.
            const int centre = (120 * 320 + 160) * 3;
            EXPECT_NEAR(std::uint8_t(rgb[centre]), colour.red(), 6) << at;
            EXPECT_NEAR(std::uint8_t(rgb[centre + 1]), colour.green(), 6) << at;
            EXPECT_NEAR(std::uint8_t(rgb[centre + 2]), colour.blue(), 6) << at;
        }
    }
}

TEST_F(MovieWriterTest, AudioLandsAtItsTimeWithSilenceInTheGaps) {
    const std::string file = path("gaps.mov");
    auto writer = openWriter({{160, 120}, 30, VideoCodecChoice::h264, 4'000'000, 1}, newFile("gaps.mov"));
    ASSERT_TRUE(writer);
    const QImage a = solid(160, 120, Qt::gray);
    ASSERT_TRUE(writer->appendVideo(view(a, kStart)));
    feedSine(*writer, 0, kStart + 0.0, 0.5);
    feedSine(*writer, 0, kStart + 2.0, 0.5); // nothing heard from 0.5 s to 2 s
    feedSine(*writer, 0, kStart + 2.2, 0.5); // overlaps the block before by 0.3 s
    writer->finish(kStart + 3.0);

    const std::vector<float> audio = MovieReader::audio(QString::fromStdString(file), 0);
    // Two floats make one stereo frame, hence the division by 2 before the one by the sample rate.
    EXPECT_NEAR(double(audio.size()) / 2 / 48000, 3.0, 0.06);
    EXPECT_GT(MovieReader::rms(audio, 0.05, 0.45), 0.3);
    EXPECT_LT(MovieReader::rms(audio, 0.6, 1.9), 0.01);
    // The last two blocks cover 2.0 to 2.5 s and 2.2 to 2.7 s, so together they sound until 2.7 s.
    // The measured windows stay 0.05 s or more inside each stretch, away from the edges that
    // encoding blurs.
    EXPECT_GT(MovieReader::rms(audio, 2.05, 2.65), 0.3);
    EXPECT_LT(MovieReader::rms(audio, 2.75, 2.95), 0.01); // filled up to the stop
}

TEST_F(MovieWriterTest, DiskFullEndsTheWritingAndKeepsAPlayableMovie) {
    MovieSettings settings{{320, 240}, 10, VideoCodecChoice::h264, 4'000'000, 1};
    std::atomic<int> failures{0};
    auto write = [&](FfmpegMovieWriter& writer) {
        // 8 s at 10 fps of changing pictures: a key frame (and a fragment) every 2 s. Every frame
        // is wanted here, so a full queue is waited out (generously) unless the writing ended.
        for (int i = 0; i < 80 && failures.load() == 0; ++i) {
            // Hue and brightness change with every frame, so the encoder always has something new
            // to write.
            const QImage frame = solid(320, 240, QColor::fromHsv((i * 37) % 360, 200, 50 + (i * 13) % 200));
            const double t = kStart + i * 0.1;
            QDeadlineTimer deadline(30'000);
            // appendVideo() also returns false when the queue is full, so the same frame is
            // offered again. Without the check of `failures`, a writer that had ended would hold
            // each frame up for the full 30 seconds.
            while (!writer.appendVideo(view(frame, t)) && failures.load() == 0 && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // Every fifth frame is 0.5 s on, so the half-second pieces join up without gaps.
            if (i % 5 == 0) feedSine(writer, 0, t, 0.5);
        }
    };
    // How big the whole movie gets.
    auto full = std::make_unique<FailingSink>(path("full.mov"), std::size_t(-1));
    // The budget is the largest size_t, so this sink doesn't run full. The writer owns it, and the
    // bare pointer is good only while that writer lives.
    FailingSink* fullSink = full.get();
    auto writer = openWriter(settings, std::move(full));
    ASSERT_TRUE(writer);
    write(*writer);
    writer->finish(kStart + 8.0);
    // Must be read before `writer` is assigned again below, which destroys the first writer and
    // its sink.
    const std::size_t total = fullSink->written();
    const int allFrames = MovieReader::decodableFrames(QString::fromUtf8(path("full.mov").c_str()));
    ASSERT_GT(allFrames, 60);

    std::string reported;
    auto sink = std::make_unique<FailingSink>(path("cut.mov"), total * 6 / 10);
    writer = openWriter(settings, std::move(sink), [&](const std::string& why) {
        // The text is stored before the counter goes up, so a thread that sees the count also sees
        // the text.
        reported = why;
        ++failures;
    });
    ASSERT_TRUE(writer);
    write(*writer);
    const FfmpegMovieWriter::Finish done = writer->finish(kStart + 8.0);
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(reported, "No space left on device");
    EXPECT_TRUE(done.endedEarly);
    EXPECT_EQ(done.error, "No space left on device");
    EXPECT_GT(done.duration, 1.0);
    EXPECT_LT(done.duration, 8.0);
    const int kept = MovieReader::decodableFrames(QString::fromUtf8(path("cut.mov").c_str()));
    EXPECT_GT(kept, 10);
    EXPECT_LT(kept, allFrames);
    // No torn fragment at the end: the movie decodes without a single error.
    EXPECT_EQ(MovieReader::decodeErrors(QString::fromUtf8(path("cut.mov").c_str())).toStdString(), "");
    // The sink took bytes up to exactly this limit before it refused, so a smaller file shows that
    // the torn end was cut off.
    EXPECT_LT(std::filesystem::file_size(path("cut.mov")), total * 6 / 10);
}

// A real file under a file size limit (RLIMIT_FSIZE), in a child process: the kernel lets the
// last write put down what fits, then refuses with EFBIG.
TEST_F(MovieWriterTest, AFileSizeLimitLeavesAMovieThatDecodesCleanly) {
    const std::string file = path("limited.mov");
    // The limit holds for a whole process, so a child takes it and the other tests are untouched.
    // The writer is opened after the fork because only the calling thread lives on in the child.
    // The child leaves by _exit(), which runs no destructors that would delete the shared
    // temporary folder, and its exit code tells which step failed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ would end the process by default. With it ignored, the write returns an error
        // that the writer can handle.
        const rlimit limit{3'000'000, 3'000'000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        auto made = MovieFile::create(file);
        if (made.index() != 0) ::_exit(11);
        std::atomic<bool> failed{false};
        FfmpegMovieWriter::OpenResult opened =
            FfmpegMovieWriter::open({{320, 240}, 10, VideoCodecChoice::h264, 4'000'000, 1},
                                    std::move(std::get<0>(made)), [&](const std::string&) { failed = true; });
        if (!opened.writer) ::_exit(12);
        // Noise compresses badly: 3 MB are full after a few fragments.
        std::mt19937 random(7);
        for (int i = 0; i < 300 && !failed; ++i) {
            QImage frame(320, 240, QImage::Format_RGB32);
            for (int y = 0; y < 240; ++y) {
                auto* line = reinterpret_cast<quint32*>(frame.scanLine(y));
                for (int x = 0; x < 320; ++x) line[x] = random() | 0xFF000000u;
            }
            QDeadlineTimer deadline(30'000);
            while (!opened.writer->appendVideo(view(frame, kStart + i * 0.1)) && !failed && !deadline.hasExpired())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (i % 5 == 0) feedSine(*opened.writer, 0, kStart + i * 0.1, 0.5);
        }
        const FfmpegMovieWriter::Finish done = opened.writer->finish(kStart + 30);
        ::_exit(done.endedEarly && done.error == "File too large" ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // False if a signal killed the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the writing did not end early with \"File too large\"";
    const QString movie = QString::fromStdString(file);
    EXPECT_GT(MovieReader::decodableFrames(movie), 10);
    EXPECT_EQ(MovieReader::decodeErrors(movie).toStdString(), "");
}

TEST_F(MovieWriterTest, NoFrameRemovesTheNewMovie) {
    const std::string file = path("empty.mov");
    auto writer = openWriter({{160, 120}, 30, VideoCodecChoice::h264, 4'000'000, 1}, newFile("empty.mov"));
    ASSERT_TRUE(writer);
    // Shows that the file was there from the start, so its absence at the end means it was
    // removed.
    ASSERT_TRUE(std::filesystem::exists(file));
    feedSine(*writer, 0, kStart, 0.2); // audio alone starts nothing
    const FfmpegMovieWriter::Finish done = writer->finish(kStart + 1);
    EXPECT_EQ(done.outcome, FfmpegMovieWriter::Finish::Outcome::noFrames);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A sink whose writes hang, once armed, until released: a disk that stalls.
class StallingSink final : public MovieByteSink {
public:
    bool write(const std::uint8_t*, std::size_t) override {
        std::unique_lock guard(lock_);
        // Counted and announced before the wait, so the test can see a write while it hangs.
        // Waiting gives up the lock, which lets the test's thread call release().
        ++writes_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return !armed_; });
        return true;
    }
    std::string error() const override { return {}; }
    bool cutBack(std::uint64_t) override { return false; }
    std::string finish() override { return {}; }
    void discard() override {}
    void arm() {
        std::lock_guard guard(lock_);
        armed_ = true;
        // Forgets writes made before arming, so a count above zero means that one has met the
        // stall.
        writes_ = 0;
    }
    // With 0 ms this just looks and returns at once.
    bool waitForStalledWrite(int ms) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return writes_ > 0; });
    }
    void release() {
        std::lock_guard guard(lock_);
        armed_ = false;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool armed_ = false;
    int writes_ = 0;
};

TEST_F(MovieWriterTest, AStalledDiskDropsFramesInsteadOfHoldingUpTheCapture) {
    auto stalling = std::make_unique<StallingSink>();
    StallingSink* sink = stalling.get();
    // One frame a second: a key frame, and so a fragment to write, every two frames.
    auto writer = openWriter({{160, 120}, 1, VideoCodecChoice::h264, 4'000'000, 0}, std::move(stalling));
    ASSERT_TRUE(writer);
    // Armed only after opening, so that writes made during the opening can't hang the test.
    sink->arm();
    const QImage frame = solid(160, 120, Qt::blue);
    ASSERT_TRUE(writer->appendVideo(view(frame, kStart)));
    EXPECT_FALSE(writer->appendVideo(view(frame, kStart))); // not later than the frame before
    EXPECT_EQ(writer->droppedFrames(), 1);

    // Feed frames (waiting for room while the writer keeps up) until its thread hangs in the sink.
    int next = 1;
    QDeadlineTimer deadline(60'000);
    while (!sink->waitForStalledWrite(0) && !deadline.hasExpired())
        if (writer->appendVideo(view(frame, kStart + next))) ++next;
    ASSERT_TRUE(sink->waitForStalledWrite(0)) << "the writer never wrote a fragment";

    // Now the queue fills up and the rest is dropped, without the caller waiting for the disk.
    const int droppedBefore = writer->droppedFrames();
    int accepted = 0;
    for (int i = 0; i < 50; ++i) accepted += writer->appendVideo(view(frame, kStart + next + i)) ? 1 : 0;
    // Released after all 50 offers, so no stalled write could finish and make room meanwhile, and
    // before finish(), which needs the sink to go on.
    sink->release();
    EXPECT_LE(accepted, FfmpegMovieWriter::kQueueFrames);
    EXPECT_EQ(writer->droppedFrames() - droppedBefore, 50 - accepted);
    // The stop lies after the last frame offered, at next + 49. Dropped frames don't keep the
    // movie from counting as saved.
    EXPECT_EQ(writer->finish(kStart + next + 60).outcome, FfmpegMovieWriter::Finish::Outcome::saved);
}

} // namespace
} // namespace tocka
