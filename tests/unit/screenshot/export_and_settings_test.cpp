/*
 * Pins down how a screenshot is exported, named and configured. Presets are looked up by id and
 * turn a pixel size and a display scale into the size to write; names are built from a date and
 * made unique through a callback. Settings travel through JSON in two stages: fromJson keeps or
 * refuses what a file holds, and the effective... methods then bring odd values into range. Code
 * that uses a setting therefore depends on the second stage as well.
 */
#include "core/screenshot/export_preset.h"
#include "core/screenshot/screenshot_settings.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>

namespace tocka {
namespace {

TEST(ExportPresetTest, NamedSizesAndQuality) {
    EXPECT_EQ(ExportPreset::named("jpeg-web").format, screenshot::ExportFormat::jpeg);
    EXPECT_EQ(ExportPreset::named("jpeg-web").quality, 0.75);
    // An id that is not known, the empty one included, gives the original PNG preset instead of an
    // error.
    EXPECT_EQ(ExportPreset::named("webp").id, "original-png");
    EXPECT_EQ(ExportPreset::named("").id, "original-png");

    using S = ExportPreset::PixelSize;
    struct Case {
        const char* id;
        long long w, h;
        double scale;
        S out;
    };
    // A 1x preset divides by the display scale, 2880 / 2 = 1440, and a 2x preset can enlarge, 1440
    // to 2880 at scale 1. Halves round up: 3 by 1 at scale 2 is 1.5 by 0.5 and becomes 2 by 1, so
    // a side does not vanish.
    for (const Case& c : std::vector<Case>{{"png-1x", 2880, 1800, 2, {1440, 900}},
                                           {"jpeg-web", 2880, 1800, 2, {1440, 900}},
                                           {"png-2x", 2880, 1800, 2, {2880, 1800}},
                                           {"original-png", 2880, 1800, 2, {2880, 1800}},
                                           {"jpeg-high", 2880, 1800, 2, {2880, 1800}},
                                           {"png-2x", 1440, 900, 1, {2880, 1800}},
                                           {"png-1x", 3, 1, 2, {2, 1}}})
        EXPECT_EQ(ExportPreset::named(c.id).pixelSize(c.w, c.h, c.scale), c.out) << c.id;

    // Quality is held between 0.05 and 1 when a preset is made.
    EXPECT_EQ(ExportPreset::make("x", "X", screenshot::ExportFormat::jpeg, std::nullopt, 0).quality, 0.05);
    EXPECT_EQ(ExportPreset::make("x", "X", screenshot::ExportFormat::jpeg, std::nullopt, 3).quality, 1);
    nlohmann::json json = ExportPreset::original().toJson();
    // A preset without a fixed pixel density leaves the key out, and reading it back without the
    // key has to give an equal preset.
    EXPECT_FALSE(json.contains("pixelsPerPoint"));
    EXPECT_EQ(ExportPreset::fromJson(json), ExportPreset::original());
    EXPECT_EQ(ExportPreset::fromJson(ExportPreset::named("png-2x").toJson()), ExportPreset::named("png-2x"));
}

TEST(ScreenshotNamingTest, NamesAndNumbers) {
    EXPECT_EQ(ScreenshotNaming::fileName(2026, 3, 5, 14, 7, 9, screenshot::ExportFormat::png),
              "tocka Screenshot 2026-03-05 at 14.07.09.png");
    EXPECT_EQ(ScreenshotNaming::fileName(2026, 3, 5, 9, 5, 3, screenshot::ExportFormat::jpeg),
              "tocka Screenshot 2026-03-05 at 09.05.03.jpg");
    std::set<std::string> taken{"a.png", "a 2.png", "notes"};
    auto exists = [&](const std::string& name) { return taken.count(name) > 0; };
    // Numbering starts at 2 and goes before the extension: "a.png" and "a 2.png" are taken, so 3
    // is next. A name without an extension gets its number at the end.
    EXPECT_EQ(ScreenshotNaming::uniqueName("a.png", exists), "a 3.png");
    EXPECT_EQ(ScreenshotNaming::uniqueName("notes", exists), "notes 2");
    EXPECT_EQ(ScreenshotNaming::uniqueName("b.png", exists), "b.png");
}

TEST(ScreenshotSettingsTest, DefaultsRoundTripAndHandEdits) {
    const ScreenshotSettings fresh;
    const nlohmann::json json = fresh.toJson();
    // An unset hot key is written as null, not left out.
    EXPECT_TRUE(json["areaHotKey"].is_null());
    EXPECT_EQ(json["exportPreset"], "original-png");
    EXPECT_EQ(json["color"], "#FF5A1F");
    EXPECT_EQ(json["strokePoints"], 4);
    EXPECT_EQ(json["frame"]["color2"], "#FFB547");
    EXPECT_TRUE(fresh.saveFolder.ends_with("/tocka Screenshots"));
    EXPECT_EQ(ScreenshotSettings::fromJson(json), fresh);

    ScreenshotSettings keyed = fresh;
    keyed.areaHotKey = HotKeySpec{0, 4096, "Ctrl+A"};
    ScreenshotSettings renamed = keyed;
    // The display text counts in the comparison, so two specs with the same codes but different
    // labels are unequal.
    renamed.areaHotKey->display = "Ctrl+Shift+A";
    EXPECT_NE(keyed, renamed);
    EXPECT_EQ(ScreenshotSettings::fromJson(keyed.toJson()), keyed);

    struct Case {
        nlohmann::json stroke;
        double effective;
    };
    // Out-of-range strokes are still read successfully; the limits of 1 and 16 apply in
    // effectiveStrokePoints(), and null gives the default of 4.
    for (const Case& c : std::vector<Case>{{nullptr, 4}, {0, 1}, {1e9, 16}, {7.5, 7.5}}) {
        nlohmann::json edited = json;
        edited["strokePoints"] = c.stroke;
        const auto read = ScreenshotSettings::fromJson(edited);
        ASSERT_TRUE(read) << c.stroke;
        EXPECT_EQ(read->effectiveStrokePoints(), c.effective) << c.stroke;
    }
    nlohmann::json frame = json;
    frame["frame"]["padding"] = nullptr;
    frame["frame"]["cornerRadius"] = -3;
    frame["frame"]["shadow"] = 1e12;
    const BackgroundFrame sane = ScreenshotSettings::fromJson(frame)->effectiveFrame();
    EXPECT_EQ(sane.padding, 0);
    EXPECT_EQ(sane.cornerRadius, 0);
    EXPECT_EQ(sane.shadow, 60);

    nlohmann::json webp = json;
    webp["exportPreset"] = "webp";
    EXPECT_EQ(ScreenshotSettings::fromJson(webp)->effectivePreset().id, "original-png");
    nlohmann::json wrong = json;
    // A value of the wrong type makes the whole settings object unreadable, unlike the null and
    // out-of-range numbers above.
    wrong["copyOnCapture"] = "yes";
    EXPECT_EQ(ScreenshotSettings::fromJson(wrong), std::nullopt);
}

} // namespace
} // namespace tocka
