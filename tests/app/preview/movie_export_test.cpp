// The FFmpeg exports against real movies, read back with ffprobe and ffmpeg.

#include "platform/linux/ffmpeg_movie_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <thread>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/export/gif_timing.h"
#include "tests/app/preview/movie_fixtures.h"
#include "tests/app/recorder/movie_reader.h"

namespace tocka {
namespace {

using ExportMovie = ::tocka::MovieReader; // the test's reader of written files

// Strength of `hz` in the left channel over [from, to) s (Goertzel), as an amplitude.
double toneLevel(const std::vector<float>& stereo, double hz, double from, double to) {
    const std::size_t a = std::size_t(from * 48000), b = std::min(stereo.size() / 2, std::size_t(to * 48000));
    if (b <= a) return 0;
    const double w = 2 * M_PI * hz / 48000, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = a; i < b; ++i) {
        const double s = stereo[2 * i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(b - a);
}

double psnr(const QByteArray& a, const QByteArray& b) {
    if (a.isEmpty() || a.size() != b.size()) return 0;
    double sum = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double d = double(quint8(a[i])) - double(quint8(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Names in the folder that look like temp files.
int tempFiles(const std::filesystem::path& folder) {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        n += entry.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
    return n;
}

class MovieExport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ExportMovie::toolsPresent()) GTEST_SKIP() << "no ffmpeg/ffprobe";
        ASSERT_TRUE(dir_.isValid());
        folder_ = dir_.path().toStdString();
    }
    std::filesystem::path at(const std::string& name) const { return folder_ / name; }
    static QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

    QTemporaryDir dir_;
    std::filesystem::path folder_;
    FfmpegMovieSource source_;
};

TEST_F(MovieExport, TrimmedMp4KeepsPicturesSoundAndColours) {
    const auto movie = at("tocka one.mov");
    ASSERT_TRUE(MovieFixture::make(movie, 6, MovieFixture::Picture::pattern, 2));
    MovieExportJob job;
    job.source = movie;
    job.destination = at("x.mp4");
    job.format = ExportFormat::mp4;
    job.trimStart = 2.0;
    job.trimEnd = 5.0;
    const MovieExportResult result = source_.exportMovie(job);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << std::get<ExportError>(result).message();
    EXPECT_EQ(std::get<std::filesystem::path>(result), job.destination);
    EXPECT_EQ(job.progress->load(), 1.0);

    const QJsonObject probe = ExportMovie::probe(q(job.destination));
    const QJsonArray streams = probe.value("streams").toArray();
    ASSERT_EQ(streams.size(), 2);
    const QJsonObject video = streams[0].toObject(), audio = streams[1].toObject();
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("width").toInt(), 320);
    EXPECT_EQ(video.value("height").toInt(), 240);
    EXPECT_EQ(video.value("color_space").toString(), "bt709");
    EXPECT_EQ(video.value("pix_fmt").toString(), "yuv420p");
    EXPECT_EQ(audio.value("codec_name").toString(), "aac");
    EXPECT_EQ(audio.value("sample_rate").toString(), "48000");
    EXPECT_EQ(audio.value("channels").toInt(), 2);
    EXPECT_TRUE(probe.value("format").toObject().value("format_name").toString().contains("mp4"));
    const double length = probe.value("format").toObject().value("duration").toString().toDouble();
    EXPECT_NEAR(length, 3.0, 1.0 / 30 + 0.03);
    const std::string bytes = fileBytes(job.destination);
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat")); // the index first

    // Both tones, at full volume, from the first sample on.
    const std::vector<float> sound = ExportMovie::audio(q(job.destination), 0);
    EXPECT_GT(toneLevel(sound, 440, 0.1, 2.9), 0.05);
    EXPECT_GT(toneLevel(sound, 880, 0.1, 2.9), 0.05);

    // The first picture is the source's at 2.0 s.
    EXPECT_GE(psnr(ExportMovie::rgbFrame(q(job.destination), 0), ExportMovie::rgbFrame(q(movie), 2.0)), 40);
    EXPECT_GE(psnr(ExportMovie::rgbFrame(q(job.destination), 1.5), ExportMovie::rgbFrame(q(movie), 3.5)), 40);
}

TEST_F(MovieExport, CropMagnifiesTheTopRightQuarterAndOddSizesBecomeEven) {
    const auto movie = at("quadrants.mov");
    ASSERT_TRUE(MovieFixture::make(movie, 2, MovieFixture::Picture::quadrants, 0, "404x304"));
    MovieExportJob job;
    job.source = movie;
    job.destination = at("zoomed.mov");
    job.trimStart = 0;
    job.trimEnd = 1;
    job.crop = [](double) { return ZoomState::Rect{0.5, 0, 0.5, 0.5}; }; // top-down: the top rows
    const MovieExportResult result = source_.exportMovie(job);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(result)) << std::get<ExportError>(result).message();
    const QJsonObject probe = ExportMovie::probe(q(job.destination));
    EXPECT_TRUE(probe.value("format").toObject().value("format_name").toString().contains("mov"));
    const QJsonObject video = probe.value("streams").toArray()[0].toObject();
    EXPECT_EQ(video.value("width").toInt(), 404);
    EXPECT_EQ(video.value("height").toInt(), 304);
    EXPECT_EQ(probe.value("streams").toArray().size(), 1); // no sound in, none out
    const QByteArray frame = ExportMovie::rgbFrame(q(job.destination), 0.5);
    ASSERT_EQ(frame.size(), 404 * 304 * 3);
    int green = 0;
    for (qsizetype i = 0; i + 2 < frame.size(); i += 3)
        green += quint8(frame[i]) < 60 && quint8(frame[i + 1]) > 200 && quint8(frame[i + 2]) < 60 ? 1 : 0;
    EXPECT_GT(green, 404 * 304 * 95 / 100);

    // 401 x 301 (odd) exports at 400 x 300.
    const auto odd = at("odd.mov");
    ASSERT_TRUE(MovieFixture::make(odd, 1, MovieFixture::Picture::pattern, 0, "401x301"));
    job.source = odd;
    job.destination = at("odd out.mp4");
    job.format = ExportFormat::mp4;
    job.crop = {};
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(source_.exportMovie(job)));
    const QJsonObject oddVideo = ExportMovie::streams(q(job.destination))[0].toObject();
    EXPECT_EQ(oddVideo.value("width").toInt(), 400);
    EXPECT_EQ(oddVideo.value("height").toInt(), 300);
}

TEST_F(MovieExport, GifDelaysFollowTheTimingAndLoopForever) {
    const auto movie = at("pattern.mov");
    ASSERT_TRUE(MovieFixture::make(movie, 3, MovieFixture::Picture::pattern, 1));
    MovieExportJob job;
    job.source = movie;
    job.destination = at("x.gif");
    job.format = ExportFormat::gif;
    job.trimStart = 0.5;
    job.trimEnd = 1.5;
    job.gifFPS = 15;
    job.gifMaxWidth = 200;
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(source_.exportMovie(job)));
    const QJsonArray streams = ExportMovie::streams(q(job.destination));
    ASSERT_EQ(streams.size(), 1);
    EXPECT_EQ(streams[0].toObject().value("width").toInt(), 200);
    EXPECT_EQ(streams[0].toObject().value("height").toInt(), 150);

    // Every frame's delay (graphic control extension: 21 F9 04 flags delay-lo delay-hi ...).
    const std::string bytes = fileBytes(job.destination);
    std::vector<int> delays;
    for (std::size_t i = bytes.find("\x21\xF9\x04"); i != std::string::npos; i = bytes.find("\x21\xF9\x04", i + 1))
        if (i + 6 < bytes.size()) delays.push_back(quint8(bytes[i + 4]) | quint8(bytes[i + 5]) << 8);
    std::vector<int> expected;
    for (const auto& f : GIFTiming::frames(1.0, 15)) expected.push_back(int(std::lround(f.delay * 100)));
    EXPECT_EQ(delays, expected);
    const std::size_t loop = bytes.find("NETSCAPE2.0");
    ASSERT_NE(loop, std::string::npos);
    EXPECT_EQ(bytes[loop + 13], 0); // loop count 0: for ever
    EXPECT_EQ(bytes[loop + 14], 0);
}

TEST_F(MovieExport, CancelAndFailuresLeaveTheOldFileAndNoTemp) {
    const auto movie = at("long.mov");
    ASSERT_TRUE(MovieFixture::make(movie, 8, MovieFixture::Picture::pattern, 1));
    const auto destination = at("keep.mp4");
    { std::ofstream(destination) << "the user's old file"; }
    ::chmod(destination.c_str(), 0640);

    MovieExportJob job;
    job.source = movie;
    job.destination = destination;
    job.format = ExportFormat::mp4;
    job.trimEnd = 8;
    job.crop = [](double) { return ZoomState::Rect{}; };
    std::thread canceller([&] {
        while (job.progress->load() < 0.2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        job.cancel->store(true);
    });
    const MovieExportResult cancelled = source_.exportMovie(job);
    canceller.join();
    ASSERT_TRUE(std::holds_alternative<ExportError>(cancelled));
    EXPECT_EQ(std::get<ExportError>(cancelled).message(), "Export cancelled.");
    EXPECT_EQ(fileBytes(destination), "the user's old file");
    EXPECT_EQ(tempFiles(folder_), 0);

    // A finished export replaces it, keeping its mode.
    job.cancel->store(false);
    job.trimEnd = 0.5;
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(source_.exportMovie(job)));
    struct stat st {};
    ::stat(destination.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Failures: each worded, nothing at the destination.
    const auto text = at("notes.mov");
    { std::ofstream(text) << "not a movie at all"; }
    const auto empty = at("empty.mov");
    { std::ofstream(empty) << ""; }
    const auto fifo = at("pipe.mov");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto dangling = at("gone.mov");
    std::filesystem::create_symlink(at("nowhere.mov"), dangling);
    const auto soundOnly = at("sound.mov");
    ASSERT_TRUE(MovieFixture::makeAudioOnly(soundOnly));
    const struct {
        std::filesystem::path source;
        std::string message;
    } cases[] = {
        {text, "Export failed: it is not a movie file"},
        {empty, "Export failed: the file is empty"},
        {fifo, "Export failed: it is not a movie file"},
        {dangling, "Export failed: No such file or directory"},
        {soundOnly, "That recording has no video track."},
    };
    for (const auto& c : cases) {
        MovieExportJob bad;
        bad.source = c.source;
        bad.destination = at("never.mp4");
        bad.format = ExportFormat::mp4;
        bad.trimEnd = 1;
        const MovieExportResult r = source_.exportMovie(bad);
        ASSERT_TRUE(std::holds_alternative<ExportError>(r)) << c.source;
        EXPECT_EQ(std::get<ExportError>(r).message(), c.message) << c.source;
        EXPECT_FALSE(std::filesystem::exists(bad.destination));
    }

    // A folder that cannot be written: the reason, and nothing left.
    const auto locked = at("locked");
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    if (::access(locked.c_str(), W_OK) != 0) {
        job.destination = locked / "x.mp4";
        const MovieExportResult r = source_.exportMovie(job);
        ASSERT_TRUE(std::holds_alternative<ExportError>(r));
        EXPECT_NE(std::get<ExportError>(r).message().find("Permission denied"), std::string::npos);
    }
    ::chmod(locked.c_str(), 0700);

    // The recording itself is never the destination.
    job.destination = movie;
    const MovieExportResult itself = source_.exportMovie(job);
    ASSERT_TRUE(std::holds_alternative<ExportError>(itself));
    EXPECT_GT(std::filesystem::file_size(movie), 1000u);
}

TEST_F(MovieExport, KeptFilesMakeTheNextNumberedName) {
    const auto movie = at("rec.mov");
    ASSERT_TRUE(MovieFixture::make(movie, 1, MovieFixture::Picture::quadrants, 0));
    { std::ofstream(at("rec clip.mp4")) << "first clip"; }
    MovieExportJob job;
    job.source = movie;
    job.destination = at("rec clip.mp4");
    job.format = ExportFormat::mp4;
    job.trimEnd = 1;
    job.keepExisting = true;
    job.outputSize = QSize(108, 192);
    job.crop = [](double) { return ZoomState::Rect{0.25, 0, 0.5, 1}; };
    const MovieExportResult r = source_.exportMovie(job);
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(r));
    EXPECT_EQ(std::get<std::filesystem::path>(r), at("rec clip 2.mp4"));
    EXPECT_EQ(fileBytes(at("rec clip.mp4")), "first clip");
    const QJsonObject video = ExportMovie::streams(q(at("rec clip 2.mp4")))[0].toObject();
    EXPECT_EQ(video.value("width").toInt(), 108);
    EXPECT_EQ(video.value("height").toInt(), 192);
}

TEST_F(MovieExport, ReaderSeeksExactlyAndMixesTheTracks) {
    const auto movie = at("two.mov");
    ASSERT_TRUE(MovieFixture::make(movie, 4, MovieFixture::Picture::pattern, 2));
    auto opened = source_.open(movie, {true, true, {}});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MovieDecoder>>(opened));
    MovieDecoder& reader = *std::get<std::unique_ptr<MovieDecoder>>(opened);
    EXPECT_EQ(reader.info().width, 320);
    EXPECT_EQ(reader.info().audioTracks, 2);
    EXPECT_NEAR(reader.info().duration, 4, 0.1);
    for (double t : {2.5, 0.7, 3.9}) {
        ASSERT_TRUE(reader.seek(t));
        auto frame = reader.nextFrame();
        ASSERT_TRUE(frame);
        EXPECT_LE(frame->time, t + 1e-6);
        EXPECT_GT(frame->time, t - 1.0 / 30 - 1e-6) << t;
        // At exactly a picture's start that picture shows; a hair before it, the one before.
        const double start = frame->time;
        ASSERT_TRUE(reader.seek(start));
        auto exact = reader.nextFrame();
        ASSERT_TRUE(exact);
        EXPECT_NEAR(exact->time, start, 1e-9) << start;
        ASSERT_TRUE(reader.seek(start - 1e-4));
        auto before = reader.nextFrame();
        ASSERT_TRUE(before);
        EXPECT_NEAR(before->time, start - 1.0 / 30, 1e-6) << start;
    }
    auto sound = source_.open(movie, {false, true, {}});
    MovieDecoder& audio = *std::get<std::unique_ptr<MovieDecoder>>(sound);
    ASSERT_TRUE(audio.seek(1.0));
    std::vector<float> mixed(2 * 48000);
    int got = 0;
    while (got < 48000) {
        const int n = audio.readAudio(mixed.data() + 2 * got, 48000 - got);
        if (n <= 0) break;
        got += n;
    }
    EXPECT_EQ(got, 48000);
    EXPECT_GT(toneLevel(mixed, 440, 0, 1), 0.05);
    EXPECT_GT(toneLevel(mixed, 880, 0, 1), 0.05);
}

// After a seek the sound reader gives the track's own samples from the first one on: AAC
// decodes a packet right only after the one before it, so starting at the packet that holds `t`
// would fade the first ~20 ms in from silence (an export's sound would start with a click).
TEST_F(MovieExport, SoundAfterASeekIsTheTrackFromItsFirstSample) {
    const auto movie = at("tone.mov");
    ASSERT_TRUE(MovieFixture::makeTone(movie, 3));
    const std::vector<float> whole = ExportMovie::audio(q(movie), 0);
    ASSERT_GT(whole.size(), std::size_t(2 * 48000 * 2.5));
    auto sound = source_.open(movie, {false, true, {}});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MovieDecoder>>(sound));
    MovieDecoder& audio = *std::get<std::unique_ptr<MovieDecoder>>(sound);
    for (double t : {0.0, 1.0, 1.2345, 0.02}) {
        ASSERT_TRUE(audio.seek(t));
        constexpr int kFrames = 2048;
        std::vector<float> got(2 * kFrames);
        int n = 0;
        while (n < kFrames) {
            const int read = audio.readAudio(got.data() + 2 * n, kFrames - n);
            if (read <= 0) break;
            n += read;
        }
        ASSERT_EQ(n, kFrames) << t;
        const std::size_t first = std::size_t(std::llround(t * 48000));
        float worst = 0;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < std::size_t(2 * kFrames); ++i) {
            const float d = std::abs(got[i] - whole[2 * first + i]);
            if (d > worst) worst = d, worstAt = i / 2;
        }
        EXPECT_LT(worst, 1e-4) << "seek to " << t << " s: sample " << worstAt << " differs by " << worst;
    }
}

// A drag forward is served by decoding on where no key frame lies between: each picture is the
// one a fresh reader's seek gives, also when it is the one already shown or past the end.
TEST_F(MovieExport, ForwardSeeksGiveThePicturesOfFreshSeeks) {
    const auto movie = at("drag.mov");
    ASSERT_TRUE(MovieFixture::make(movie, 4, MovieFixture::Picture::pattern, 0));
    auto opened = source_.open(movie, {true, false, {}});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MovieDecoder>>(opened));
    MovieDecoder& dragged = *std::get<std::unique_ptr<MovieDecoder>>(opened);
    for (double t : {0.3, 0.31, 0.5, 0.52, 1.0, 1.99, 2.01, 2.6, 3.99, 9.0, 1.2, 1.25}) {
        ASSERT_TRUE(dragged.seek(t));
        const std::optional<MovieFrame> got = dragged.nextFrame();
        auto fresh = source_.open(movie, {true, false, {}});
        MovieDecoder& reference = *std::get<std::unique_ptr<MovieDecoder>>(fresh);
        ASSERT_TRUE(reference.seek(t));
        const std::optional<MovieFrame> want = reference.nextFrame();
        ASSERT_EQ(got.has_value(), want.has_value()) << t;
        if (!want) continue;
        EXPECT_DOUBLE_EQ(got->time, want->time) << t;
        EXPECT_TRUE(got->image == want->image) << t;
        // Playing on from there gives the same next picture.
        if (t == 0.5) {
            EXPECT_DOUBLE_EQ(dragged.nextFrame()->time, reference.nextFrame()->time);
        }
    }
}

// A seek is given up while a newer one waits that needs another key frame (a drag that jumped);
// the next seek then goes on from the unfinished one where it can, or starts afresh. Either
// way each picture is the one a fresh reader's seek gives. Key frames are 2 s apart.
TEST_F(MovieExport, SeeksGivenUpForNewerOnesLeaveExactPictures) {
    const auto movie = at("jumps.mov");
    ASSERT_TRUE(MovieFixture::make(movie, 4, MovieFixture::Picture::pattern, 0));
    auto opened = source_.open(movie, {true, false, {}});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MovieDecoder>>(opened));
    MovieDecoder& dragged = *std::get<std::unique_ptr<MovieDecoder>>(opened);
    int asked = 0, quietFor = -1;
    double waiting = 0;
    dragged.setSeekInterruption([&]() -> std::optional<double> {
        ++asked;
        if (quietFor < 0 || asked <= quietFor) return std::nullopt;
        return waiting;
    });
    const struct {
        double t;
        int quietFor; // packets read before a newer seek waits; -1: none waits
        double waiting;
        bool givenUp;
    } steps[] = {
        {1.5, 0, 3.0, true},   // the newer one is past the next key frame: given up at once
        {3.0, -1, 0, false},   // afresh
        {1.0, 10, 3.5, true},  // given up part way
        {1.5, -1, 0, false},   // goes on from the pictures decoded so far
        {0.4, 0, 0.9, false},  // the newer one can go on from here: this one finishes
        {0.9, 5, 2.5, true},
        {0.1, -1, 0, false},   // before the unfinished one's pictures, or not: exact either way
        {2.2, 0, 1.0, true},   // the newer one is before the key frame gone back to
        {2.1, -1, 0, false},   // goes on from the key frame, nothing decoded yet
        {3.9, -1, 0, false},
    };
    for (const auto& step : steps) {
        asked = 0;
        quietFor = step.quietFor;
        waiting = step.waiting;
        ASSERT_TRUE(dragged.seek(step.t));
        const std::optional<MovieFrame> got = dragged.nextFrame();
        if (step.givenUp) {
            EXPECT_FALSE(got.has_value()) << step.t;
            continue;
        }
        auto fresh = source_.open(movie, {true, false, {}});
        MovieDecoder& reference = *std::get<std::unique_ptr<MovieDecoder>>(fresh);
        ASSERT_TRUE(reference.seek(step.t));
        const std::optional<MovieFrame> want = reference.nextFrame();
        ASSERT_TRUE(got.has_value() && want.has_value()) << step.t;
        EXPECT_DOUBLE_EQ(got->time, want->time) << step.t;
        EXPECT_TRUE(got->image == want->image) << step.t;
    }
}

} // namespace
} // namespace tocka
