/*
 * Checks how presses in a row add up to double and triple clicks, and how an integer setting is
 * read out of raw XSETTINGS bytes. The click tests run timed presses through expectCounts; the
 * tracker carries its series from one press, and one call, to the next, so their order is part of
 * each case. The settings tests assemble a byte string with Blob, then read it back as it is or
 * damaged.
 */
#include "platform/linux/double_click_tracker.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tocka {
namespace {

struct Press {
    int button;
    double x, y;
    std::uint32_t timeMs;
    int expected;
};

void expectCounts(DoubleClickTracker& tracker, const std::vector<Press>& presses, const char* what) {
    for (size_t i = 0; i < presses.size(); ++i) {
        const Press& p = presses[i];
        EXPECT_EQ(tracker.press(p.button, p.x, p.y, p.timeMs), p.expected) << what << ", press " << i;
    }
}

TEST(DoubleClickTracker, CountsPressesInARowWithinIntervalAndDistance) {
    struct Case {
        const char* what;
        std::vector<Press> presses;
    };
    // The default interval takes in 1000 to 1400, 400 ms, but not 1401. Distance is judged per
    // axis: (100, 100) to (105, 95) is 5 px each way, though about 7 px in a straight line. The
    // wrapped times lie 0x110, or 272 ms, apart in unsigned 32-bit arithmetic, where 5000 to 4990
    // comes out just under 2^32.
    const std::vector<Case> cases{
        {"double, then triple", {{0, 10, 10, 1000, 1}, {0, 10, 10, 1200, 2}, {0, 10, 10, 1400, 3}}},
        {"exactly the interval apart continues", {{0, 0, 0, 1000, 1}, {0, 0, 0, 1400, 2}}},
        {"one ms beyond the interval restarts", {{0, 0, 0, 1000, 1}, {0, 0, 0, 1401, 1}}},
        {"the interval runs from the previous press", {{0, 0, 0, 1000, 1}, {0, 0, 0, 1390, 2}, {0, 0, 0, 1780, 3}}},
        {"5 px on each axis continues", {{1, 100, 100, 0, 1}, {1, 105, 95, 100, 2}}},
        {"6 px restarts", {{1, 100, 100, 0, 1}, {1, 106, 100, 100, 1}}},
        {"another button restarts", {{0, 0, 0, 0, 1}, {1, 0, 0, 50, 1}, {0, 0, 0, 100, 1}}},
        {"server time wraps round", {{0, 0, 0, 0xFFFFFF00u, 1}, {0, 0, 0, 0x00000010u, 2}}},
        {"a time going back is far apart", {{0, 0, 0, 5000, 1}, {0, 0, 0, 4990, 1}}},
    };
    for (const Case& c : cases) {
        DoubleClickTracker tracker;
        expectCounts(tracker, c.presses, c.what);
    }
}

TEST(DoubleClickTracker, ReleasesCarryTheCountOfTheirPress) {
    DoubleClickTracker tracker;
    EXPECT_EQ(tracker.release(0), 1); // never pressed
    tracker.press(0, 0, 0, 100);
    tracker.press(0, 0, 0, 200);
    EXPECT_EQ(tracker.release(0), 2);
    tracker.press(1, 0, 0, 250); // a right press while left is still down
    EXPECT_EQ(tracker.release(1), 1);
    // Counts are kept per button, and a release does not use its count up: left still answers 2 on
    // its second release.
    EXPECT_EQ(tracker.release(0), 2);
    tracker.reset();
    EXPECT_EQ(tracker.release(0), 1);
    EXPECT_EQ(tracker.press(0, 0, 0, 300), 1); // the series before the reset is gone
}

TEST(DoubleClickTracker, UsesTheGivenInterval) {
    DoubleClickTracker tracker(250);
    expectCounts(tracker, {{0, 0, 0, 0, 1}, {0, 0, 0, 250, 2}, {0, 0, 0, 501, 1}}, "250 ms");
    // A new interval keeps the running series: 1100 is 599 ms after the press at 501, so it counts
    // as the second.
    tracker.setIntervalMs(600);
    expectCounts(tracker, {{0, 0, 0, 1100, 2}}, "600 ms");
}

// XSETTINGS blobs, built field by field.
class Blob {
public:
    // `settings` is just the number announced; nothing ties it to the settings appended, so a test
    // can announce more than it adds.
    explicit Blob(bool bigEndian, uint32_t settings) : big_(bigEndian) {
        bytes_ += char(bigEndian ? 1 : 0);
        bytes_ += std::string(3, '\0');
        card32(7); // serial
        card32(settings);
    }
    Blob& integer(const std::string& name, int32_t value) {
        head(0, name);
        card32(static_cast<uint32_t>(value));
        return *this;
    }
    Blob& text(const std::string& name, const std::string& value) {
        head(1, name);
        card32(static_cast<uint32_t>(value.size()));
        // The length written before excludes this padding to a multiple of 4. The outer % 4 keeps
        // a size that already fits from getting 4 more: 7 bytes get 1, 8 get none.
        bytes_ += value + std::string((4 - value.size() % 4) % 4, '\0');
        return *this;
    }
    Blob& colour(const std::string& name) {
        head(2, name);
        bytes_ += std::string(8, '\x7f');
        return *this;
    }
    std::string bytes() const { return bytes_; }

private:
    void head(uint8_t type, const std::string& name) {
        bytes_ += char(type);
        bytes_ += '\0';
        card16(static_cast<uint16_t>(name.size()));
        bytes_ += name + std::string((4 - name.size() % 4) % 4, '\0');
        card32(3); // last change serial
    }
    void card16(uint16_t v) { put(v, 2); }
    void card32(uint32_t v) { put(v, 4); }
    void put(uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = big_ ? (width - 1 - i) * 8 : i * 8;
            bytes_ += char((v >> shift) & 0xff);
        }
    }
    bool big_;
    std::string bytes_;
};

TEST(XSettings, ReadsIntegerSettings) {
    const std::string name = "Net/DoubleClickTime";
    for (bool big : {false, true}) {
        // The integer sought comes last, so the reader has to step over a string, a colour and
        // another integer, each with its own length and padding.
        const std::string blob = Blob(big, 4)
                                     .text("Net/ThemeName", "Adwaita")
                                     .colour("Gtk/Color")
                                     .integer("Net/DoubleClickDistance", 8)
                                     .integer(name, 250)
                                     .bytes();
        EXPECT_EQ(xsettings::integer(blob, name), 250) << (big ? "MSB first" : "LSB first");
        EXPECT_EQ(xsettings::integer(blob, "Net/DoubleClickDistance"), 8);
        EXPECT_EQ(xsettings::integer(blob, "Net/ThemeName"), std::nullopt); // a string
        EXPECT_EQ(xsettings::integer(blob, "Net/Missing"), std::nullopt);
    }
}

TEST(XSettings, MalformedBlobsGiveNothing) {
    const std::string name = "Net/DoubleClickTime";
    // A 12-byte header and a 32-byte setting make 44 bytes. The name starts at byte 16, so the cut
    // at 20 below leaves 4 of its 19 letters.
    const std::string good = Blob(false, 1).integer(name, 250).bytes();
    ASSERT_EQ(xsettings::integer(good, name), 250);
    std::string badOrder = good;
    badOrder[0] = 'l';
    const std::vector<std::pair<const char*, std::string>> cases{
        {"empty", ""},
        {"unknown byte order", badOrder},
        {"cut inside the value", good.substr(0, good.size() - 1)},
        {"cut inside the name", good.substr(0, 20)},
        {"more settings announced than present", Blob(false, 2).integer("Other", 1).bytes()},
        {"unknown setting type first", [] {
             std::string b = Blob(false, 2).integer("Other", 1).integer("Net/DoubleClickTime", 250).bytes();
             // Byte 12, right after the header, is the first setting's type. The setting sought
             // follows intact, yet nothing may be returned: the length of an unknown type cannot
             // be known, so what follows cannot be found.
             b[12] = 9;
             return b;
         }()},
    };
    for (const auto& [what, blob] : cases) EXPECT_EQ(xsettings::integer(blob, name), std::nullopt) << what;
}

} // namespace
} // namespace tocka
