/*
 * Runs ScreenRecorder on fake screen and audio capture, with a clock moved by hand, and reads the
 * saved movies back through MovieReader. A test builds a recorder with make(), starts it, pushes
 * frames and sound with explicit times, and ends it, mostly through stopAndWait(), which waits for
 * the finished signal to fill outcome_. Times are seconds on one scale starting at 1000.0, so a
 * movie's length is the clock at stop() less the time of its first frame. The fixture also plays
 * the sound engine's part for the tap.
 */
#include "app/recorder/screen_recorder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_screen_capture.h"
#include "tests/app/event_loop.h"
#include "tests/app/recorder/movie_reader.h"

namespace tocka {
namespace {

constexpr int kWaitMs = 120'000;

// Interleaved stereo at 48000 frames a second with the same sample in both channels: frame 3 fills
// slots 6 and 7. A sine of amplitude 0.5 has an RMS of about 0.354, so a test can ask for more
// than 0.3 where the tone plays.
std::vector<float> tone(int frames, double hz) {
    std::vector<float> out(std::size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) out[2 * std::size_t(i)] = out[2 * std::size_t(i) + 1] = float(0.5 * std::sin(2 * M_PI * hz * i / 48000.0));
    return out;
}

class ScreenRecorderTest : public testing::Test {
protected:
    void SetUp() override {
        // A skip or a fatal assertion in SetUp() keeps the test body from running.
        if (!MovieReader::toolsPresent()) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
        ASSERT_TRUE(dir_.isValid());
        screen_.setDesktop(QImage(1000, 700, QImage::Format_RGB32));
    }

    // An empty output path is replaced by one fixed name in dir_, so two recorders made this way
    // ask for the same file. The default rect has odd sides on purpose, to show the rounding to
    // even; std::nullopt records the whole 1000 x 700 screen. The lambdas hold the fixture's this,
    // so the recorder must not outlive the test.
    std::unique_ptr<ScreenRecorder> make(RecordingOptions options, std::optional<QRect> rect = QRect(100, 50, 321, 241)) {
        if (options.outputPath.empty()) options.outputPath = dir_.filePath("tocka 2026-03-03 at 14.05.09.mov").toStdString();
        // The test calls tap_ itself to deliver sound. Removal empties it, and calling an empty
        // std::function throws, so sound can be sent only between install and removal.
        ClickSoundTap tap{[this](SoundEngine::TapHandler h) { tap_ = std::move(h); ++tapInstalls_; },
                          [this] { tap_ = nullptr; ++tapRemovals_; }};
        auto recorder = std::make_unique<ScreenRecorder>(
            ScreenRecorder::Services{screen_, audio_, tap, {}, clock_},
            ScreenInfo{QStringLiteral("HDMI-1"), QRect(0, 0, 1000, 700)}, rect, options);
        QObject::connect(recorder.get(), &ScreenRecorder::finished, [this](const RecordingOutcome& o) { outcome_ = o; });
        return recorder;
    }

    // The frame has the even size that the default rect is cut down to. ASSERT_TRUE returns from
    // this helper alone: the calling test is marked failed but runs on.
    void pushFrame(double time, QColor colour) {
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(colour);
        ASSERT_TRUE(screen_.pushFrame(frame, time));
    }

    // The clock is moved before stop() because the end of the movie is read from it. outcome_ is
    // not cleared here, so a second call in one test would find the earlier outcome still there.
    // On a timeout the check fails and a default outcome comes back.
    RecordingOutcome stopAndWait(ScreenRecorder& recorder, double at) {
        clock_.setUptime(at);
        recorder.stop();
        EXPECT_TRUE(processEventsUntil([&] { return outcome_.has_value(); }, kWaitMs));
        return outcome_.value_or(RecordingOutcome{});
    }

    QTemporaryDir dir_;
    FakeScreenCapture screen_;
    FakeAudioCapture audio_;
    ManualClock clock_{1000.0};
    SoundEngine::TapHandler tap_;
    int tapInstalls_ = 0, tapRemovals_ = 0;
    std::optional<RecordingOutcome> outcome_;
};

TEST_F(ScreenRecorderTest, ClickSoundsAndMicrophoneMakeThreeTracksFromFirstFrameToStop) {
    audio_.setMicrophone(Availability::yes());
    auto recorder = make({.microphone = true, .systemAudio = false, .fps = 30, .codec = VideoCodecChoice::h264, .outputPath = {}});
    EXPECT_EQ(recorder->pixelSize(), (PixelSize{320, 240})); // 321 x 241 made even
    ASSERT_EQ(recorder->start(), std::nullopt);
    EXPECT_EQ(screen_.lastRequest().area, QRect(100, 50, 321, 241));
    EXPECT_EQ(screen_.lastRequest().output, QStringLiteral("HDMI-1"));
    EXPECT_EQ(tapInstalls_, 1);
    EXPECT_FALSE(audio_.running(AudioCaptureSource::systemAudio));
    ASSERT_TRUE(audio_.running(AudioCaptureSource::microphone));
    EXPECT_EQ(recorder->startSeconds(), std::nullopt);

    const std::vector<float> block = tone(1024, 440);
    tap_(TapBuffer{block.data(), 1024}, AudioTime{1000.5, 0}); // before the first frame: not written
    pushFrame(1001.0, Qt::red);
    EXPECT_EQ(recorder->startSeconds(), 1001.0);
    // Forty blocks of 1024 frames last 40 * 1024 / 48000, about 0.853 seconds. The loud window of
    // 0.05 to 0.8 therefore lies inside the tone, and the quiet one of 1.0 to 1.9 lies after it
    // but before the stop at 2.0.
    for (int i = 0; i < 40; ++i) {
        tap_(TapBuffer{block.data(), 1024}, AudioTime{1001.0 + i * 1024 / 48000.0, 0});
        ASSERT_TRUE(audio_.push(AudioCaptureSource::microphone, block, 1001.0 + i * 1024 / 48000.0));
    }
    // The last picture comes at 0.4 seconds, so it has to be held for the remaining 1.6.
    pushFrame(1001.4, Qt::green);

    const RecordingOutcome outcome = stopAndWait(*recorder, 1003.0);
    EXPECT_EQ(tapRemovals_, 1);
    EXPECT_FALSE(screen_.running());
    ASSERT_TRUE(std::holds_alternative<double>(outcome.result));
    EXPECT_DOUBLE_EQ(std::get<double>(outcome.result), 2.0); // the stop, not the last change
    EXPECT_EQ(outcome.path, recorder->outputPath());

    const QString movie = QString::fromStdString(outcome.path);
    const QJsonArray streams = MovieReader::streams(movie);
    ASSERT_EQ(streams.size(), 3);
    EXPECT_EQ(streams[0].toObject().value("codec_type").toString(), "video");
    EXPECT_EQ(streams[1].toObject().value("codec_name").toString(), "aac");
    EXPECT_EQ(streams[2].toObject().value("codec_name").toString(), "aac");
    EXPECT_NEAR(MovieReader::probe(movie).value("format").toObject().value("duration").toString().toDouble(), 2.0, 0.1);
    const std::vector<float> clicks = MovieReader::audio(movie, 0);
    EXPECT_GT(MovieReader::rms(clicks, 0.05, 0.8), 0.3); // the sound from the movie's first moment
    EXPECT_LT(MovieReader::rms(clicks, 1.0, 1.9), 0.01);
}

TEST_F(ScreenRecorderTest, SystemAudioWithoutMicrophoneTakesNoTapAndReportsTheMissingMicrophone) {
    auto recorder = make({.microphone = true, .systemAudio = true, .fps = 30, .codec = VideoCodecChoice::h264, .outputPath = {}}, std::nullopt);
    EXPECT_EQ(recorder->pixelSize(), (PixelSize{1000, 700}));
    ASSERT_EQ(recorder->start(), std::nullopt);
    // With system audio on, the sound tap stays out; the one audio stream found below is what
    // system audio contributes, as the microphone is missing.
    EXPECT_EQ(tapInstalls_, 0);
    EXPECT_TRUE(recorder->microphoneMissing());
    EXPECT_TRUE(audio_.running(AudioCaptureSource::systemAudio));
    QImage frame(1000, 700, QImage::Format_RGB32);
    frame.fill(Qt::blue);
    ASSERT_TRUE(screen_.pushFrame(frame, 1000.2));
    const RecordingOutcome outcome = stopAndWait(*recorder, 1001.2);
    ASSERT_TRUE(std::holds_alternative<double>(outcome.result));
    const QJsonArray streams = MovieReader::streams(QString::fromStdString(outcome.path));
    ASSERT_EQ(streams.size(), 2);
    EXPECT_EQ(streams[1].toObject().value("codec_type").toString(), "audio");
}

TEST_F(ScreenRecorderTest, NoFrameMeansNoFramesAndNoFile) {
    auto recorder = make({});
    ASSERT_EQ(recorder->start(), std::nullopt);
    const std::string path = recorder->outputPath();
    // start() already creates the file, before any frame has come. The stop must then delete it,
    // as a movie without frames is reported as an error.
    EXPECT_TRUE(std::filesystem::exists(path));
    const RecordingOutcome outcome = stopAndWait(*recorder, 1002.0);
    ASSERT_TRUE(std::holds_alternative<RecorderError>(outcome.result));
    EXPECT_EQ(std::get<RecorderError>(outcome.result), RecorderError::noFrames());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ScreenRecorderTest, TwoStartsInOneSecondGetNumberedMovies) {
    auto first = make({});
    auto second = make({});
    ASSERT_EQ(first->start(), std::nullopt);
    ASSERT_EQ(second->start(), std::nullopt);
    EXPECT_EQ(first->outputPath(), dir_.filePath("tocka 2026-03-03 at 14.05.09.mov").toStdString());
    // The first recorder's file is on disk from its start(), so the second finds the name taken
    // and puts a number before the extension.
    EXPECT_EQ(second->outputPath(), dir_.filePath("tocka 2026-03-03 at 14.05.09 2.mov").toStdString());
}

TEST_F(ScreenRecorderTest, StartFailuresCarryTheirMessagesAndLeaveNothingBehind) {
    screen_.setStartError(QStringLiteral("The X server does not offer DAMAGE."));
    auto recorder = make({});
    const std::optional<RecorderError> error = recorder->start();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "The recording could not start: The X server does not offer DAMAGE.");
    // Checked before the test makes its own folder below, so an empty directory means that the
    // failed start left no movie file.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path().toStdString()));
    EXPECT_EQ(tapInstalls_, 0);

    screen_.setStartError({});
    ASSERT_TRUE(std::filesystem::create_directory(dir_.filePath("blocked").toStdString()));
    { std::ofstream(dir_.filePath("blocked/file").toStdString()) << "x"; }
    // The parent of this path is an ordinary file, so no movie can be created under it.
    auto blocked = make({.outputPath = dir_.filePath("blocked/file/tocka.mov").toStdString()});
    const std::optional<RecorderError> writerError = blocked->start();
    ASSERT_TRUE(writerError);
    EXPECT_EQ(writerError->kind, RecorderError::Kind::writerFailed);
    // The first attempt failed and does not count; the second gave up at the writer, before asking
    // the screen to start.
    EXPECT_EQ(screen_.starts(), 0);
}

TEST_F(ScreenRecorderTest, AStreamEndingByItselfIsReportedOnceAndStillSaves) {
    auto recorder = make({});
    std::vector<QString> reasons;
    recorder->onStreamError = [&](const QString& why) { reasons.push_back(why); };
    ASSERT_EQ(recorder->start(), std::nullopt);
    pushFrame(1000.5, Qt::yellow);
    screen_.endStream(QStringLiteral("The screen being recorded was unplugged or changed its size."));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0], QStringLiteral("The screen being recorded was unplugged or changed its size."));
    const RecordingOutcome outcome = stopAndWait(*recorder, 1001.5);
    ASSERT_TRUE(std::holds_alternative<double>(outcome.result));
    // The length runs to the stop, 1001.5 - 1000.5 = 1.0, even though the stream ended before
    // that.
    EXPECT_DOUBLE_EQ(std::get<double>(outcome.result), 1.0);
    EXPECT_GT(MovieReader::decodableFrames(QString::fromStdString(outcome.path)), 0);
    EXPECT_EQ(reasons.size(), 1u);
}

} // namespace
} // namespace tocka
