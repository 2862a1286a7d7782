/*
 * Checks the log of clicks and cursor positions that accompanies a recording, from its JSON text
 * to the hidden sidecar file beside the movie. Decoding is all or nothing: one bad value refuses
 * the text, though unknown keys and other versions are accepted. Compact text takes a quick path
 * and other text a general one, and the two must agree to the bit. Loading a sidecar does not fail
 * outwards; it gives an empty stand-by log built from the movie's own length and size, and logs a
 * line unless the file is simply missing.
 */
#include "core/recorder/recording_event_log.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/foundation/log.h"
#include "core/recorder/smooth.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

using testing::TempDir;
using testing::readFile;
using testing::writeFile;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Holds numbers that are hard on a text format: 1.0 / 3 has no finite decimal form and 1e-7 is
// commonly written with an exponent. Its width of 1920 also differs from the 1919 of the stand-by
// logs below, so a test can tell which of the two it got.
RecordingEventLog sampleLog() {
    return RecordingEventLog::make(12.5, 1920, 1080,
                                   {{0.5, 0.25, 0.75, MouseButton::left}, {2, 0.1, 1.0 / 3, MouseButton::right},
                                    {3.25, 0, 0.999, MouseButton::other}},
                                   {{0, 0.5, 0.5}, {1e-7, 0.1, 0.2}, {12.5, 1, 0}});
}

// All members except the version, without the outer braces, so a test can put its own version or
// extra keys in front. It is a std::string so that literals can be joined to it with +.
const std::string kValidBody = R"("duration":2,"width":4,"height":3,"clicks":[{"t":1,"x":0.5,"y":0.5,"button":"left"}],"cursor":[{"t":1,"x":0,"y":1}])";

TEST(RecordingEventLogTest, EncodesTheCompactFormAndReadsItBackExactly) {
    const RecordingEventLog log = RecordingEventLog::make(
        12.5, 1920, 1080, {{0.5, 0.25, 0.75, MouseButton::left}}, {{0, 0.5, 0.5}, {1.5, 0.1, 1}});
    // A failed encode becomes an empty string here and shows up as a plain mismatch. Whole doubles
    // are written without a fraction, and the order of the keys is fixed.
    EXPECT_EQ(log.encode().value_or(""),
              R"({"version":1,"duration":12.5,"width":1920,"height":1080,)"
              R"("clicks":[{"t":0.5,"x":0.25,"y":0.75,"button":"left"}],)"
              R"("cursor":[{"t":0,"x":0.5,"y":0.5},{"t":1.5,"x":0.1,"y":1}]})");
    EXPECT_EQ(RecordingEventLog::make(0, 0, 0).encode().value_or(""),
              R"({"version":1,"duration":0,"width":0,"height":0,"clicks":[],"cursor":[]})");

    // Numbers that have no short decimal form still read back to the same doubles.
    const RecordingEventLog awkward = sampleLog();
    // Equality is exact, with no tolerance, so the writer must give enough digits to identify each
    // double.
    const auto decoded = RecordingEventLog::decode(awkward.encode().value());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, awkward);
}

TEST(RecordingEventLogTest, DecodingAcceptsWhatTheFormatAllows) {
    struct Case {
        const char* what;
        std::string text;
        std::int64_t version;
        std::int64_t width;
    };
    // The version is read and kept but not used to refuse a file. Whole-number members may be
    // written as 1.0 or 4e0 as long as the value is whole; 1919.5 is refused in the next test.
    const Case cases[] = {
        {"another version and an unknown key", R"({"version":7,"extra":{"a":[1,{"b":null}]},)" + kValidBody + "}", 7, 4},
        {"keys in another order", R"({"cursor":[{"y":1,"x":0,"t":1}],"clicks":[{"button":"left","y":0.5,"x":0.5,"t":1}],"height":3,"width":4,"duration":2,"version":1})", 1, 4},
        {"unknown keys inside samples", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":[{"t":1,"x":0.5,"y":0.5,"button":"left","force":[2]}],"cursor":[{"t":1,"x":0,"y":1,"button":"middle"}]})", 1, 4},
        {"a whole number written with a fraction", R"({"version":1.0,"duration":2,"width":4e0,"height":3,"clicks":[{"t":1,"x":0.5,"y":0.5,"button":"left"}],"cursor":[{"t":1,"x":0,"y":1}]})", 1, 4},
    };
    for (const Case& c : cases) {
        std::string error;
        // The error text is used only in the failure message, to show why a row that should be
        // readable was refused.
        const auto log = RecordingEventLog::decode(c.text, &error);
        ASSERT_TRUE(log) << c.what << ": " << error;
        EXPECT_EQ(log->version, c.version) << c.what;
        EXPECT_EQ(log->width, c.width) << c.what;
        EXPECT_EQ(log->height, 3) << c.what;
        EXPECT_EQ(log->duration, 2) << c.what;
        EXPECT_EQ(log->clicks, (std::vector<ClickSample>{{1, 0.5, 0.5, MouseButton::left}})) << c.what;
        EXPECT_EQ(log->cursor, (std::vector<CursorSample>{{1, 0, 1}})) << c.what;
    }
}

TEST(RecordingEventLogTest, DecodingRefusesTheWholeFileForOneBadValue) {
    // A parser that calls itself for each bracket could exhaust the stack on 200000 levels and
    // crash. The decoder has to refuse such text with an error, even under an unknown key whose
    // value it would otherwise ignore.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // The first row has a good click before the bad one, so keeping the readable samples would be
    // wrong. Text after the closing brace also refuses the log, even when it is valid JSON by
    // itself.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"middle button", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":[{"t":1,"x":0.5,"y":0.5,"button":"left"},{"t":1,"x":0.5,"y":0.5,"button":"middle"}],"cursor":[{"t":1,"x":0,"y":1}]})"},
        {"no cursor", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":[]})"},
        {"null cursor", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":[],"cursor":null})"},
        {"width with a fraction", R"({"version":1,"duration":2,"width":1919.5,"height":3,"clicks":[],"cursor":[]})"},
        {"version as text", R"({"version":"1","duration":2,"width":4,"height":3,"clicks":[],"cursor":[]})"},
        {"duration as text", R"({"version":1,"duration":"2","width":4,"height":3,"clicks":[],"cursor":[]})"},
        {"click without t", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":[{"x":0.5,"y":0.5,"button":"left"}],"cursor":[]})"},
        {"cursor without y", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":[],"cursor":[{"t":1,"x":0}]})"},
        {"click as a number", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":[1],"cursor":[]})"},
        {"clicks as an object", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":{},"cursor":[]})"},
        {"x as a boolean", R"({"version":1,"duration":2,"width":4,"height":3,"clicks":[],"cursor":[{"t":1,"x":true,"y":1}]})"},
        {"a list at the top", "[" + kValidBody + "]"},
        {"text after the object", "{\"version\":1," + kValidBody + "} {}"},
        {"cut short", "{\"version\":1," + kValidBody.substr(0, 40)},
        {"not JSON", "tocka"},
        {"empty", ""},
        {"deeply nested unknown key", "{\"version\":1,\"deep\":" + deep + "," + kValidBody + "}"},
        {"deeply nested top", deep},
    };
    for (const auto& [what, text] : cases) {
        std::string error;
        EXPECT_FALSE(RecordingEventLog::decode(text, &error)) << what;
        // Each refusal must give a reason, since a caller has nothing else to report.
        EXPECT_FALSE(error.empty()) << what;
    }
}

// Doubles equal to the bit (so -0 and 0 differ), and both logs missing alike.
bool sameBits(const std::optional<RecordingEventLog>& a, const std::optional<RecordingEventLog>& b) {
    if (!a || !b) return !a && !b;
    // With == the values -0 and 0 would be equal and a NaN would differ from itself. Comparing the
    // 64 bits avoids both.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    // The sizes are compared before the loops, which use one index for both logs.
    if (a->version != b->version || a->width != b->width || a->height != b->height ||
        bits(a->duration) != bits(b->duration) || a->clicks.size() != b->clicks.size() ||
        a->cursor.size() != b->cursor.size())
        return false;
    for (std::size_t i = 0; i < a->clicks.size(); ++i) {
        const ClickSample &p = a->clicks[i], &q = b->clicks[i];
        if (bits(p.t) != bits(q.t) || bits(p.x) != bits(q.x) || bits(p.y) != bits(q.y) || p.button != q.button)
            return false;
    }
    for (std::size_t i = 0; i < a->cursor.size(); ++i) {
        const CursorSample &p = a->cursor[i], &q = b->cursor[i];
        if (bits(p.t) != bits(q.t) || bits(p.x) != bits(q.x) || bits(p.y) != bits(q.y)) return false;
    }
    return true;
}

// The compact form the recorder writes is read by a quicker path than any other text; the same
// text with a space after its first brace is not the compact form, so it takes the general
// path. Both must give the same log to the bit, or both refuse it.
TEST(RecordingEventLogTest, CompactFormReadsAsTheSameTextSpacedOut) {
    // The number goes into three places, a click's x, another click's y and a cursor's t, so one
    // row tries it at different points of the quick path. The arguments are raw text, which lets a
    // row hold numbers that are not valid JSON.
    const auto text = [](const std::string& duration, const std::string& number, const std::string& width,
                         const std::string& button) {
        return R"({"version":1,"duration":)" + duration + R"(,"width":)" + width +
               R"(,"height":3,"clicks":[{"t":1,"x":)" + number + R"(,"y":0.5,"button":")" + button +
               R"("},{"t":2,"x":0.25,"y":)" + number + R"(,"button":"right"}],"cursor":[{"t":)" + number +
               R"(,"x":0,"y":1},{"t":3,"x":1e-7,"y":0.1}]})";
    };
    struct Case {
        const char* what;
        std::string text;
        bool reads;
    };
    // Too small and too large are treated differently: 1e-400 becomes zero and is read, while
    // 1e400 has no finite double and is refused. Integers beyond 64 bits are fine for the double
    // members, but the width is a 64-bit integer, so 9223372036854775808, one past its maximum, is
    // refused. The button written with an escape spells "left" once decoded and must be accepted.
    const std::vector<Case> cases = {
        {"plain", text("2", "0.5", "4", "left"), true},
        {"minus zero as an integer", text("-0", "-0", "4", "other"), true},
        {"minus zero with a fraction", text("-0.0", "-0.0", "4", "left"), true},
        {"exponents", text("1E2", "1e+300", "4", "left"), true},
        {"small and subnormal", text("2.5e-3", "4.9e-324", "4", "left"), true},
        {"underflow to zero", text("2", "1e-400", "4", "left"), true},
        {"the largest double", text("1.7976931348623157e308", "-1.7976931348623157e308", "4", "left"), true},
        {"integers beyond 64 bits", text("18446744073709551616", "-9223372036854775809", "4", "left"), true},
        {"the 64-bit ends", text("9223372036854775807", "-9223372036854775808", "4", "left"), true},
        {"digits past double precision", text("0.30000000000000004441", "0.1000000000000000055511151231257827", "4", "left"), true},
        {"a width with a fraction", text("2", "0.5", "4.0", "left"), true},
        {"a width too large", text("2", "0.5", "9223372036854775808", "left"), false},
        {"overflow", text("2", "1e400", "4", "left"), false},
        {"a leading zero", text("2", "01", "4", "left"), false},
        {"a bare point", text("2", "1.", "4", "left"), false},
        {"no leading digit", text("2", ".5", "4", "left"), false},
        {"a plus sign", text("2", "+1", "4", "left"), false},
        {"a lone minus", text("2", "-", "4", "left"), false},
        {"an exponent without digits", text("2", "1e", "4", "left"), false},
        {"infinity", text("2", "Infinity", "4", "left"), false},
        {"hexadecimal", text("2", "0x10", "4", "left"), false},
        {"an escaped button", text("2", "0.5", "4", "le\\u0066t"), true},
        {"an unknown button", text("2", "0.5", "4", "middle"), false},
        {"a quote in the button", text("2", "0.5", "4", "le\\\"ft"), false},
    };
    for (const Case& c : cases) {
        std::string spaced = c.text;
        // Position 1 is just after the opening brace, where JSON allows white space, so the
        // meaning stays the same.
        spaced.insert(1, " ");
        const auto compact = RecordingEventLog::decode(c.text);
        // Checked against the table as well as against the other path, because two paths that were
        // wrong in the same way would still agree.
        EXPECT_EQ(compact.has_value(), c.reads) << c.what;
        EXPECT_TRUE(sameBits(compact, RecordingEventLog::decode(spaced))) << c.what;
    }

    // What the writer makes of awkward numbers and of many samples reads back the same way too.
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(-2, 3);
    // Starts with extremes: a very large duration, a negative height, a minus zero and 5e-324, the
    // smallest double above zero.
    RecordingEventLog log = RecordingEventLog::make(1e300, 1920, -1, {}, {{0, -0.0, 5e-324}, {1e-300, 1e20, 7}});
    for (int i = 0; i < 2000; ++i) {
        // Dividing by 7 gives mostly endless fractions, and i % 3 goes through the button values
        // 0, 1 and 2. The calls inside the braces run from left to right, so the random numbers
        // are handed out in a fixed order.
        log.clicks.push_back({i / 7.0, unit(random), unit(random), MouseButton(i % 3)});
        // The exponent runs from -100 to 99, which makes the writer use both plain and exponent
        // forms.
        log.cursor.push_back({std::ldexp(unit(random), i % 200 - 100), unit(random), 1 / unit(random)});
    }
    const std::string written = log.encode().value();
    std::string spaced = written;
    spaced.insert(1, " ");
    const auto quick = RecordingEventLog::decode(written);
    EXPECT_TRUE(quick && *quick == log); // the writer puts -0 down as "-0", an integer: it reads as 0
    // Unlike the line above, this compares two readings of the same text, so even the sign of a
    // zero must match.
    EXPECT_TRUE(sameBits(quick, RecordingEventLog::decode(spaced)));
}

TEST(RecordingEventLogTest, SidecarNameDropsOnlyTheLastExtension) {
    // The times in a movie's name contain dots, so cutting at the first dot would lose most of the
    // name. A name without an extension is kept whole. The extension leaves no trace, so "clip"
    // and "clip.MP4" have the same sidecar.
    const std::pair<const char*, const char*> cases[] = {
        {"tocka 2024-05-01 at 10.20.30.mov", ".tocka 2024-05-01 at 10.20.30.clicks.json"},
        {"a.b.mov", ".a.b.clicks.json"},
        {"clip", ".clip.clicks.json"},
        {"clip.MP4", ".clip.clicks.json"},
    };
    for (const auto& [movie, sidecar] : cases) EXPECT_EQ(RecordingEventLog::sidecarName(movie), sidecar) << movie;
    // The leading dot belongs to the file name, not to the whole path, and the folder stays the
    // same.
    EXPECT_EQ(RecordingEventLog::sidecarPath("/v/tocka/a.b.mov"), std::filesystem::path("/v/tocka/.a.b.clicks.json"));
}

TEST(RecordingEventLogTest, StandByLogTruncatesTheSize) {
    EXPECT_EQ(RecordingEventLog::standBy(12.5, 1919.9, 1080), RecordingEventLog::make(12.5, 1919, 1080));
    // Truncation goes toward zero, so -0.7 becomes 0, where rounding down would give -1. Not a
    // number becomes 0 as well.
    EXPECT_EQ(RecordingEventLog::standBy(3, kNaN, -0.7), RecordingEventLog::make(3, 0, 0));
    // Converting a double outside the integer's range is undefined in C++, so the value has to be
    // held to the limit before the cast.
    EXPECT_EQ(RecordingEventLog::standBy(3, 1e300, 2).width, std::numeric_limits<std::int64_t>::max());
}

TEST(RecordingEventLogTest, TrimmingKeepsTheRangeWithBothEndsAndShiftsIt) {
    RecordingEventLog log = RecordingEventLog::make(
        5, 640, 480, {{1, 0.1, 0.1, MouseButton::left}, {2, 0.2, 0.2, MouseButton::right}, {3, 0.3, 0.3, MouseButton::left}},
        {{0.5, 0, 0}, {1, 0.4, 0.4}, {2, 0.6, 0.6}, {2.5, 1, 1}});
    // New logs get version 1, so another value is needed to show that trimming copies the version.
    log.version = 3;

    // Samples at exactly 1 and 2 are both kept, and the start is subtracted from their times: the
    // click at 2 moves to 1, and the duration becomes 2 - 1 = 1.
    const RecordingEventLog kept = log.trimmed(1, 2);
    EXPECT_EQ(kept.version, 3);
    EXPECT_EQ(kept.width, 640);
    EXPECT_EQ(kept.height, 480);
    EXPECT_EQ(kept.duration, 1);
    EXPECT_EQ(kept.clicks, (std::vector<ClickSample>{{0, 0.1, 0.1, MouseButton::left}, {1, 0.2, 0.2, MouseButton::right}}));
    EXPECT_EQ(kept.cursor, (std::vector<CursorSample>{{0, 0.4, 0.4}, {1, 0.6, 0.6}}));

    // A reversed range and a start that is not a number both give an empty log of length 0, not a
    // negative or NaN duration.
    for (const auto& [start, end] : {std::pair{2.0, 1.0}, std::pair{kNaN, 2.0}}) {
        const RecordingEventLog none = log.trimmed(start, end);
        EXPECT_EQ(none.duration, 0) << start << " " << end;
        EXPECT_TRUE(none.clicks.empty());
        EXPECT_TRUE(none.cursor.empty());
    }
    EXPECT_EQ(log.clicks.size(), 3u); // the log itself is unchanged
}

TEST(SmoothTest, StepEasesBetweenClampedEnds) {
    // The curve is u * u * (3 - 2u): for 0.25 that is 0.0625 * 2.5 = 0.15625. Inputs outside 0 to
    // 1 give the nearer end, and not a number gives 0.
    const std::pair<double, double> cases[] = {{-3, 0}, {0, 0}, {0.25, 0.15625}, {0.5, 0.5}, {0.75, 0.84375},
                                               {1, 1},  {7, 1}, {kNaN, 0}};
    for (const auto& [u, expected] : cases) EXPECT_DOUBLE_EQ(Smooth::step(u), expected) << u;
}

// Gives each test its own folder, a movie path with the matching sidecar path, and the log lines
// written meanwhile. The movie file itself is not created, so the sidecar functions must work from
// its path alone.
class SidecarFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLogSinkForTesting([this](std::string_view line) { lines.emplace_back(line); });
    }
    // The sink refers to this object and must not outlive it.
    void TearDown() override { setLogSinkForTesting({}); }

    // Must stay above the two paths: members are initialised in the order of declaration, and both
    // paths are built from the folder.
    TempDir dir;
    std::filesystem::path movie = dir / "tocka 2024-05-01 at 10.20.30.mov";
    // Written out in full instead of calling sidecarPath, so a change in the naming rule makes
    // these tests fail.
    std::filesystem::path sidecar = dir / ".tocka 2024-05-01 at 10.20.30.clicks.json";
    std::vector<std::string> lines;
};

TEST_F(SidecarFileTest, WrittenLogReadsBackAndReplacesTheOldOne) {
    writeFile(sidecar, "old");
    ASSERT_TRUE(RecordingEventLog::writeSidecar(sampleLog(), movie));
    EXPECT_EQ(readFile(sidecar), sampleLog().encode().value());
    // The numbers 1, 2 and 3 are the stand-by values. They differ from those of the sample log, so
    // a silent fallback could not pass for a successful read.
    EXPECT_EQ(RecordingEventLog::loadSidecar(movie, 1, 2, 3), sampleLog());
    EXPECT_TRUE(lines.empty());
}

TEST_F(SidecarFileTest, LogThatCannotBeEncodedLeavesTheOldSidecar) {
    const std::string old = sampleLog().encode().value();
    writeFile(sidecar, old);
    RecordingEventLog bad = sampleLog();
    // JSON cannot hold NaN, so one such sample makes the whole log impossible to encode.
    bad.cursor[1].x = kNaN;
    EXPECT_FALSE(RecordingEventLog::writeSidecar(bad, movie));
    // The old sidecar must be intact, so the file may not be emptied or replaced before encoding
    // has succeeded.
    EXPECT_EQ(readFile(sidecar), old);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(SidecarFileTest, UnreadableSidecarsGiveTheStandByLogWithOneLine) {
    const RecordingEventLog standBy = RecordingEventLog::make(12.5, 1919, 1080);

    // Missing: a recording without a log is normal, nothing is logged.
    EXPECT_EQ(RecordingEventLog::loadSidecar(movie, 12.5, 1919.9, 1080), standBy);
    EXPECT_TRUE(lines.empty());

    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    // Each row puts a different obstacle at the sidecar's path. The FIFO matters because an
    // ordinary blocking open for reading waits until a writer appears, which would hang the loader
    // here.
    const Case cases[] = {
        {"malformed", [&] { writeFile(sidecar, R"({"version":1,"clicks":[)"); }},
        {"deeply nested", [&] { writeFile(sidecar, std::string(1 << 20, '[')); }},
        {"larger than the limit",
         [&] {
             writeFile(sidecar, sampleLog().encode().value());
             // Growing a file with truncate fills it with zero bytes, so it ends up one byte over
             // the limit without the test writing them all. A failed ASSERT inside the lambda
             // leaves only the lambda, not the test.
             ASSERT_EQ(::truncate(sidecar.c_str(), RecordingEventLog::kLargestSidecarBytes + 1), 0);
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0); }},
        {"a symbolic link to a good log",
         [&] {
             // The target is a good log, so a loader that followed the link would return it in
             // place of the stand-by log and fail the check.
             writeFile(dir / "real.json", sampleLog().encode().value());
             std::filesystem::create_symlink(dir / "real.json", sidecar);
         }},
    };
    for (const Case& c : cases) {
        // Needed before each row, since mkfifo and create_symlink fail when the name is taken. On
        // a link it removes the link and not its target, and in the first round, with nothing
        // there, it does no harm.
        std::filesystem::remove(sidecar);
        // Keeps the count of one line per row from including earlier rows.
        lines.clear();
        c.plant();
        EXPECT_EQ(RecordingEventLog::loadSidecar(movie, 12.5, 1919.9, 1080), standBy) << c.what;
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_TRUE(lines[0].starts_with("tocka: click log not read: ")) << lines[0];
    }
}

} // namespace
} // namespace tocka
