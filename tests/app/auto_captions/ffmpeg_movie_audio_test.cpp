// The movie audio reader against movies the ffmpeg program makes: the last audio track, converted
// as `ffmpeg -ac 1 -ar 16000` converts it; no track, not a movie and a FIFO refused at once.

#include "platform/linux/ffmpeg_movie_audio.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/app/recorder/test_movies.h"
#include "tests/app/speech_fixtures.h"

namespace tocka {
namespace {

namespace sf = speech_fixtures;

// Generates small movies with the ffmpeg program, opens them through the audio reader at 16000 Hz
// and checks the samples or the kind of refusal. A successful opening holds a track, which readAll
// drains to its end; a refusal holds a failure in the same variant. Content is checked in two
// ways, by the dominant tone of a slice and by comparing samples with ffmpeg's own extraction.
bool ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(sf::program("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + args);
    // False on a timeout as well as on a nonzero exit, so callers can assert on the result alone.
    return p.waitForFinished(120'000) && p.exitCode() == 0;
}

std::vector<std::int16_t> readAll(MovieAudioTrack& track) {
    std::vector<std::int16_t> out;
    // A read may fill only part of the block, so just the n samples returned are appended; a
    // return of 0 ends the loop.
    std::vector<std::int16_t> block(1000);
    while (std::size_t n = track.read(block.data(), block.size())) out.insert(out.end(), block.begin(), block.begin() + long(n));
    return out;
}

// The strongest frequency among a few candidates, by correlation.
double loudestOf(const std::vector<std::int16_t>& s, std::initializer_list<double> candidates) {
    double best = 0;
    // Starts below any possible power, so the first candidate is taken even for silence, where
    // each power is 0.
    double bestPower = -1;
    for (double f : candidates) {
        double re = 0, im = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Cosine and sine sums together make the result independent of the tone's phase: a
            // tone that cancels in one shows up in the other, and the sum of squares keeps it.
            re += s[i] * std::cos(2 * M_PI * f * double(i) / 16000);
            im += s[i] * std::sin(2 * M_PI * f * double(i) / 16000);
        }
        if (re * re + im * im > bestPower) {
            bestPower = re * re + im * im;
            best = f;
        }
    }
    return best;
}

class FfmpegMovieAudioTest : public testing::Test {
protected:
    void SetUp() override {
        if (!haveFfmpegProgram()) GTEST_SKIP() << "ffmpeg is needed";
    }
    QTemporaryDir dir;
    FfmpegMovieAudio audio;
};

TEST_F(FfmpegMovieAudioTest, ReadsTheLastTrackAsFfmpegConvertsIt) {
    const QString movie = dir.filePath("two.mov");
    // A stereo 48 kHz 440 Hz track, then a 1000 Hz one starting 0.5 s in, as a recording's system
    // audio and microphone.
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=3:size=160x90:rate=30", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=3:sample_rate=48000", "-f", "lavfi", "-i",
                        "sine=frequency=1000:duration=2:sample_rate=48000", "-filter_complex",
                        "[1]aformat=channel_layouts=stereo[a];[2]adelay=500[b]", "-map", "0", "-map", "[a]", "-map",
                        "[b]", "-c:a", "aac", "-pix_fmt", "yuv420p", movie}));
    auto opened = audio.openLastTrack(movie.toStdString(), 16000);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MovieAudioTrack>>(opened));
    // The reference points into the variant, so `opened` must stay alive and unassigned while the
    // track is read.
    MovieAudioTrack& track = *std::get<std::unique_ptr<MovieAudioTrack>>(opened);
    const std::vector<std::int16_t> samples = readAll(track);
    // The 0.5 s delay counts as part of the track: 0.5 + 2 s of tone is 2.5 s, or about 40000
    // samples, with 1600 allowed either way.
    EXPECT_NEAR(double(samples.size()) / 16000, 2.5, 0.1);
    // The slice runs from 1.0 to 1.25 s, well after the delay. In a quarter of a second 440 Hz
    // makes 110 whole cycles and 1000 Hz makes 250, so neither tone leaks into the other's sum.
    EXPECT_EQ(loudestOf(std::vector<std::int16_t>(samples.begin() + 16000, samples.begin() + 20000), {440, 1000}), 1000);
    ASSERT_TRUE(track.statedDuration());
    EXPECT_NEAR(*track.statedDuration(), 2.5, 0.1);

    // The same samples the ffmpeg program extracts.
    const QString wav = dir.filePath("last.wav");
    // Stream numbers start at 0, so 0:a:1 is the second and last audio track.
    ASSERT_TRUE(ffmpeg({"-i", movie, "-map", "0:a:1", "-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", wav}));
    const std::vector<std::int16_t> reference = sf::samples(wav.toStdString());
    ASSERT_GT(reference.size(), 16000u);
    std::size_t close = 0;
    const std::size_t n = std::min(reference.size(), samples.size());
    // Differences of up to 2 steps count as equal, which allows for rounding. Of 40000 samples
    // fewer than 400 may be further off.
    for (std::size_t i = 0; i < n; ++i) close += std::abs(reference[i] - samples[i]) <= 2;
    EXPECT_GT(double(close) / double(n), 0.99);
}

TEST_F(FfmpegMovieAudioTest, RefusesWhatIsNoMovieWithAudio) {
    const QString silent = dir.filePath("video-only.mov");
    ASSERT_TRUE(makeTestMovie(silent.toStdString()));
    auto opened = audio.openLastTrack(silent.toStdString(), 16000);
    ASSERT_TRUE(std::holds_alternative<MovieAudioFailure>(opened));
    EXPECT_EQ(std::get<MovieAudioFailure>(opened).kind, MovieAudioFailure::Kind::noAudio);

    const QString text = dir.filePath("notes.mov");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a movie at all");
    // Closed before the reader opens it, so that the text is on disk and not still in QFile's
    // buffer.
    file.close();
    opened = audio.openLastTrack(text.toStdString(), 16000);
    ASSERT_TRUE(std::holds_alternative<MovieAudioFailure>(opened));
    EXPECT_EQ(std::get<MovieAudioFailure>(opened).kind, MovieAudioFailure::Kind::unreadable);

    const QString fifo = dir.filePath("fifo.mov");
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The
    // reader has to refuse it without waiting.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    opened = audio.openLastTrack(fifo.toStdString(), 16000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_TRUE(std::holds_alternative<MovieAudioFailure>(opened));
    EXPECT_EQ(std::get<MovieAudioFailure>(opened).kind, MovieAudioFailure::Kind::unreadable);
}

TEST_F(FfmpegMovieAudioTest, ACutOffMovieEndsWhereItsDataEnds) {
    const QString movie = dir.filePath("long.mov");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=500:duration=20:sample_rate=48000", "-c:a", "aac",
                        "-movflags", "+faststart", movie}));
    QFile file(movie);
    // With +faststart the index stands at the front and survives the cut, so the movie still
    // opens; at the end of the file it would be lost with the second half.
    ASSERT_TRUE(file.resize(file.size() / 2));
    auto opened = audio.openLastTrack(movie.toStdString(), 16000);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MovieAudioTrack>>(opened));
    MovieAudioTrack& track = *std::get<std::unique_ptr<MovieAudioTrack>>(opened);
    const std::vector<std::int16_t> samples = readAll(track);
    // Half the file should give about 10 s, and the limits of 5 and 15 s leave room for the
    // index's share of the bytes.
    EXPECT_GT(samples.size(), 16000u * 5);
    EXPECT_LT(samples.size(), 16000u * 15);
    EXPECT_NEAR(*track.statedDuration(), 20, 0.1) << "the header still states the whole length";
}

} // namespace
} // namespace tocka
