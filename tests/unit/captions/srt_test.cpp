/*
 * Checks the writing and reading of SubRip captions and the name of the file beside the movie.
 * SRT::text turns cues into numbered blocks, and SRT::parse turns text back into cues sorted by
 * start, dropping blocks it cannot use. Written text must read back as equal cues, so a change to
 * one side has to be matched on the other.
 */
#include "core/captions/srt.h"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tocka {
namespace {

using testing::ElementsAre;

TEST(SRT, WritesNumberedBlocks) {
    EXPECT_EQ(SRT::text({}), "");
    EXPECT_EQ(SRT::text({{0, 1, "Hi there"}, {2, 3, "Next"}}),
              "1\n00:00:00,000 --> 00:00:01,000\nHi there\n\n2\n00:00:02,000 --> 00:00:03,000\nNext\n");
}

TEST(SRT, Timestamps) {
    const std::vector<std::pair<double, std::string>> written = {
        {3661.5, "01:01:01,500"},
        {-2, "00:00:00,000"},
        {360000, "100:00:00,000"},
        {0.0005, "00:00:00,001"}, // halves away from zero
        {std::nan(""), "00:00:00,000"},
        {std::numeric_limits<double>::infinity(), "2562047788015:12:55,807"}, // held at 2^63 - 1 ms
        {1e300, "2562047788015:12:55,807"},
    };
    for (const auto& [t, text] : written) EXPECT_EQ(SRT::timestamp(t), text) << t;

    // The last part is seconds with a decimal fraction, so 1:02:03,5 is 3600 + 120 + 3.5 = 3723.5.
    // Only digits and one separator are taken there, because a general number parser would also
    // let through inf, nan, exponents, hex and signs.
    const std::vector<std::pair<std::string, std::optional<double>>> read = {
        {"01:02", 62},
        {"1:02:03,5", 3723.5},
        {"00:00:01.000", 1},
        {"00:00:02,500 X1:40 X2:600", 2.5},
        {" \t00:01:00,000\t", 60},
        {"1:2:3:4", std::nullopt},
        {"-1:00", std::nullopt},
        {"12", std::nullopt},
        {"inf:00", std::nullopt},
        {"00:1e400", std::nullopt},
        {"00:0x1p4", std::nullopt},
        {"00:nan", std::nullopt},
        {"00:+1", std::nullopt},
        {"00:1.2.3", std::nullopt},
        {"00:.", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999:00:00", std::nullopt}, // beyond 64-bit milliseconds
    };
    for (const auto& [text, seconds] : read) EXPECT_EQ(SRT::parseTimestamp(text), seconds) << text;
}

TEST(SRT, ReadsLeniently) {
    // A byte-order mark, CR LF line ends, a missing number, position words, an end before the
    // start, broken blocks and blocks without text.
    const std::string text =
        "\xEF\xBB\xBF"
        "1\r\n00:00:01,000 --> 00:00:02,500\r\nHello\r\n  world \t\r\n\r\n"
        "00:00:05,000 --> 00:00:04,000 X1:40\nBackwards\n\n"
        "3\n00:00:03,000 -> 00:00:04,000\nNo arrow\n\n"
        "4\nbroken --> 00:00:09,000\n00:00:09,000 --> 00:00:10,000\nSecond arrow line is not tried\n\n"
        "5\n00:00:06,000 --> 00:00:07,000\n\n"
        "-->\n\n"
        "6\n00:00:00,500 --> 00:00:00,900\r3 --> 4\rearly";
    // The last block comes first because its start is the lowest. Its lone CR characters end
    // lines, and its second arrow line is plain text since the timing line was already found. The
    // backwards cue has its end raised from 4 to 5.
    EXPECT_THAT(SRT::parse(text), ElementsAre(SRTCue{0.5, 0.9, "3 --> 4\nearly"}, SRTCue{1, 2.5, "Hello\nworld"},
                                              SRTCue{5, 5, "Backwards"}));
    EXPECT_TRUE(SRT::parse("not subrip at all").empty());
    // The length is given because the text begins with NUL, which would otherwise end it at once.
    EXPECT_TRUE(SRT::parse(std::string("\0\0\xff\xfe", 4)).empty());
}

TEST(SRT, WrittenTextReadsBack) {
    // Times have at most three decimals and starts ascend, so neither rounding nor sorting changes
    // the cues.
    const std::vector<SRTCue> cues = {{0, 1.25, "one\ntwo"}, {1.25, 2, "ümlaut —"}, {3600.001, 3700, "late"}};
    EXPECT_EQ(SRT::parse(SRT::text(cues)), cues);
}

TEST(SRT, BytesClosingAroundAByteOrderMarkLeaveNoMarkBehind) {
    // The mark's first bytes, a whole mark, its last byte: taking the inner mark out must not
    // leave a mark made of the outer bytes, or the text written reads back different.
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xEF\xBB\xBF\xBF", ""},
        {"\xEF\xBB\xBF\xEF\xBB\xBF", ""},
        {"\xEF\xEF\xBB\xEF\xBB\xBF\xBF\xBF", "\xEF\xBF"},
        {"\xEF\xBB\r\n\xBF", "\xEF\xBB\n\xBF"},
    };
    for (const auto& [marks, left] : cases) {
        const std::vector<SRTCue> read = SRT::parse("1\n00:00:01,000 --> 00:00:02,000\nbe" + marks + "fore\n");
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].text, "be" + left + "fore");
        EXPECT_EQ(SRT::parse(SRT::text(read)), read);
    }
}

TEST(SRT, ManyCuesAndAHugeCue) {
    std::vector<SRTCue> cues;
    for (int i = 0; i < 100000; ++i) cues.push_back({i * 1.0, i + 0.5, "cue " + std::to_string(i)});
    cues.push_back({200000, 200001, std::string(1 << 20, 'x')});
    const std::vector<SRTCue> read = SRT::parse(SRT::text(cues));
    ASSERT_EQ(read.size(), cues.size());
    EXPECT_EQ(read.back().text.size(), std::size_t(1) << 20);
}

TEST(SRT, SidecarPath) {
    // Only the last dot of the file name counts: the one in /x.y belongs to a folder, and a
    // leading dot does not start an extension.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Demo.mov", "Demo.srt"}, {"/Movies/a.b.mov", "/Movies/a.b.srt"}, {"clip", "clip.srt"},
        {"/x.y/clip", "/x.y/clip.srt"}, {".hidden", ".hidden.srt"}, {"tocka 2026-12-17 at 10.00.00.mov", "tocka 2026-12-17 at 10.00.00.srt"}};
    for (const auto& [path, sidecar] : cases) EXPECT_EQ(SRT::sidecarPath(path), sidecar) << path;
}

} // namespace
} // namespace tocka
