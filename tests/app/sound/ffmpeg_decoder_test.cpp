/*
 * Writes small WAV files into a temporary directory, decodes them with FfmpegDecoder and checks
 * the DecodedSound. A good file gives mono float samples at 48000 Hz, cut after four seconds; a
 * refused one gives an error and no samples. Tests of good files check ok() before they look at
 * the buffer.
 */
#include "platform/linux/ffmpeg_decoder.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/app/sound/test_wav.h"

namespace tocka {
namespace {

using testing::WavSpec;
using testing::writeWav;

class FfmpegDecoderTest : public ::testing::Test {
protected:
    // Only builds the name inside the temporary directory; nothing is created, which is how the
    // missing file below comes about.
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    QTemporaryDir dir;
};

// Largest absolute value from from up to but not including to. There is no bounds check, so to
// must not exceed the number of samples.
float peak(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    float p = 0;
    for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
}

TEST_F(FfmpegDecoderTest, StereoAt44100BecomesMonoAt48000) {
    // Left carries the tone, right is silent: the mono result is their average.
    const std::string file = path("stereo.wav");
    writeWav(file, {44100, 2, 22050, [](std::size_t f, int c) {
                        return c == 0 ? 0.8 * std::sin(2 * M_PI * 441.0 * f / 44100.0) : 0.0;
                    }});
    const DecodedSound decoded = FfmpegDecoder::decode(file);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    const auto& s = decoded.buffer.samples;
    EXPECT_EQ(s.size(), 24000u); // 0.5 s at 48000 Hz
    // The average of 0.8 and silence is 0.4. The range leaves out 1000 samples at each end, where
    // resampling can distort the level.
    EXPECT_NEAR(peak(s, 1000, 23000), 0.4f, 0.01f);
    // Still a 441 Hz tone: one period is 48000 / 441 frames at the new rate.
    const std::size_t period = 48000 / 441;
    // The whole-number period is 108, so ten of them fall 8.4 frames short of 1088.4. Adding 8
    // gives 1088, close enough for the tolerance.
    EXPECT_NEAR(s[5000], s[5000 + 10 * period + 8], 0.02f); // 10 periods = 1088.4 frames
}

TEST_F(FfmpegDecoderTest, KeepsOnlyTheFirstFourSeconds) {
    struct Case {
        std::uint32_t rate;
        double seconds;
    };
    // All three last longer than four seconds, so each must end at 4 x 48000 = 192000 samples,
    // whatever its own rate.
    for (const Case c : {Case{48000, 6.0}, Case{44100, 10.0}, Case{22050, 4.5}}) {
        const std::string file = path("long.wav");
        writeWav(file, {c.rate, 1, static_cast<std::size_t>(c.seconds * c.rate),
                        testing::sine(300.0, c.rate, 0.5)});
        const DecodedSound decoded = FfmpegDecoder::decode(file);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        EXPECT_EQ(decoded.buffer.samples.size(), 192000u) << c.rate;
        // Looks just before the cut, so a buffer padded with silence to the right length would
        // fail.
        EXPECT_GT(peak(decoded.buffer.samples, 190000, 191000), 0.45f) << "sound up to the cut, rate " << c.rate;
    }
}

TEST_F(FfmpegDecoderTest, SameRateMonoPassesSamplesThrough) {
    const std::string file = path("plain.wav");
    writeWav(file, {48000, 1, 4800, testing::sine(1000.0, 48000, 0.5)});
    const DecodedSound decoded = FfmpegDecoder::decode(file);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(decoded.buffer.samples.size(), 4800u);
    // The expected value takes the same rounding to 16 bits as the file. A period is 48 frames and
    // shares no factor with the step of 13, so the samples checked cover every phase of the tone.
    for (std::size_t i = 0; i < 4800; i += 13)
        ASSERT_NEAR(decoded.buffer.samples[i], testing::toPcm16(0.5 * std::sin(2 * M_PI * 1000.0 * i / 48000.0)) / 32768.0,
                    1e-6);
}

TEST_F(FfmpegDecoderTest, UnreadableFilesGiveAnError) {
    const std::string garbage = path("garbage.wav");
    {
        std::ofstream out(garbage, std::ios::binary);
        // The bytes come from a formula, so the garbage is the same on every run.
        for (int i = 0; i < 4096; ++i) out.put(static_cast<char>((i * 7919) % 251));
    }
    const std::string empty = path("empty.wav");
    // A WAV file without a single frame counts as an error too, not as an empty sound.
    writeWav(empty, {48000, 1, 0});
    const std::string truncated = path("truncated.wav");
    {
        std::ofstream out(truncated, std::ios::binary);
        // The length is given because the text contains zero bytes, at which a plain string would
        // end. The file stops right after the "fmt " tag.
        out.write("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    }
    for (const std::string& file : {garbage, empty, truncated, path("missing.wav")}) {
        const DecodedSound decoded = FfmpegDecoder::decode(file);
        EXPECT_FALSE(decoded.ok()) << file;
        EXPECT_TRUE(decoded.buffer.samples.empty()) << file;
    }
}

TEST_F(FfmpegDecoderTest, RefusesAbsurdRateOrChannelCount) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t channels;
        bool accepted;
    };
    // The cases sit on both sides of each limit: 384000 Hz passes and 384001 does not, 8 channels
    // pass and 9 do not.
    const Case cases[] = {{1'000'000, 1, false}, {384'001, 1, false}, {384'000, 1, true},
                          {48000, 9, false},     {48000, 64, false},  {48000, 8, true}};
    for (const Case& c : cases) {
        const std::string file = path("odd.wav");
        writeWav(file, {c.rate, c.channels, 2000, testing::sine(100.0, c.rate, 0.5)});
        const DecodedSound decoded = FfmpegDecoder::decode(file);
        EXPECT_EQ(decoded.ok(), c.accepted) << c.rate << " Hz, " << c.channels << " channels: " << decoded.error;
        if (!c.accepted) {
            EXPECT_TRUE(decoded.buffer.samples.empty());
        }
    }
}

TEST_F(FfmpegDecoderTest, NameIsReadAsAPlainFile) {
    // A (relative) name that looks like another protocol is still only a file name.
    writeWav(path("concat:a.wav"), {48000, 1, 480, testing::sine(100.0, 48000, 0.5)});
    // The working directory belongs to the whole process, so it is put back right after decoding,
    // before an assertion can leave the test early.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // FFmpeg takes text before a colon as a protocol, and "concat" is one. The name has to be
    // relative, since a full path would not begin with it.
    const DecodedSound decoded = FfmpegDecoder::decode("concat:a.wav");
    QDir::setCurrent(before);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(decoded.buffer.samples.size(), 480u);
}

} // namespace
} // namespace tocka
