/*
 * Checks the stored form of the notch panel's settings and the text it shows about playing music
 * and the current mode. Settings go through the shared load and encode functions, starting from
 * defaults. The NowPlaying functions are checked on plain values: bus names are ordered, and the
 * first playing track becomes a line.
 */
#include "core/notch/notch_panel_settings.h"

#include <gtest/gtest.h>

#include "core/notch/now_playing.h"
#include "core/tools/tool_settings_record.h"

namespace tocka {
namespace {

TEST(NotchPanelSettingsTest, StoredObjectsLoadOverTheDefaults) {
    EXPECT_EQ(NotchPanelSettings{}.toJson(),
              nlohmann::json::parse(
                  R"({"enabled": false, "showClipboard": true, "showNowPlaying": false, "showNote": true, "note": ""})"));
    // A missing key keeps its default, but one value of the wrong type rejects the whole record:
    // with "note": 5 the valid "enabled": true is lost as well, and failure is not empty.
    struct Case {
        const char* stored;
        bool enabled;
        std::string note;
        bool failed;
    } cases[] = {
        {R"({"enabled": true})", true, "", false},
        {R"({"enabled": true, "note": "buy <b>milk</b>\n"})", true, "buy <b>milk</b>\n", false},
        {R"({"enabled": true, "note": 5})", false, "", true},
        {R"({"enabled": "yes"})", false, "", true},
        {R"([1, 2])", false, "", true},
    };
    for (const Case& c : cases) {
        const RecordLoad<NotchPanelSettings> loaded =
            loadToolSettings(std::optional<std::string_view>(c.stored), NotchPanelSettings{});
        EXPECT_EQ(loaded.record.enabled, c.enabled) << c.stored;
        EXPECT_EQ(loaded.record.note, c.note) << c.stored;
        EXPECT_TRUE(loaded.record.showClipboard && loaded.record.showNote && !loaded.record.showNowPlaying) << c.stored;
        EXPECT_EQ(!loaded.failure.empty(), c.failed) << c.stored;
    }
    NotchPanelSettings s;
    // A note of 1 MiB must survive encoding and loading uncut.
    s.note = std::string(1 << 20, 'x');
    s.showNowPlaying = true;
    const RecordLoad<NotchPanelSettings> back =
        loadToolSettings(std::optional<std::string_view>(*encodeToolSettings(s)), NotchPanelSettings{});
    EXPECT_EQ(back.record, s);
}

// The exact Spotify name comes first, the rest follow alphabetically and once each. spotifyd gets
// no precedence, and a bare prefix with nothing after it is dropped.
TEST(NowPlayingTest, PlayersInOrderSpotifyFirst) {
    EXPECT_EQ(NowPlaying::playerOrder({"org.mpris.MediaPlayer2.vlc", "org.freedesktop.DBus", ":1.42",
                                       "org.mpris.MediaPlayer2.mpv", "org.mpris.MediaPlayer2.spotifyd",
                                       "org.mpris.MediaPlayer2.spotify", "org.mpris.MediaPlayer2.",
                                       "org.mpris.MediaPlayer2.mpv"}),
              (std::vector<std::string>{"org.mpris.MediaPlayer2.spotify", "org.mpris.MediaPlayer2.mpv",
                                        "org.mpris.MediaPlayer2.spotifyd", "org.mpris.MediaPlayer2.vlc"}));
}

TEST(NowPlayingTest, LinesOfPlayingTracks) {
    using NowPlaying::PlayerTrack;
    // Blank artists are skipped and the others joined with commas. A blank title gives no line
    // even when an artist is known, and so does a paused track.
    struct Case {
        PlayerTrack track;
        std::optional<std::string> line;
    } cases[] = {
        {{true, "Tone", {"tocka e2e"}}, "Tone \u2014 tocka e2e"},
        {{true, "Duet", {"A", " ", "B"}}, "Duet \u2014 A, B"},
        {{true, "Alone", {}}, "Alone"},
        {{true, "  ", {"A"}}, std::nullopt},
        {{false, "Paused", {"A"}}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NowPlaying::line(c.track), c.line) << c.track.title;
    // Empty entries and paused tracks are passed over; of the two playing ones the earlier wins.
    EXPECT_EQ(NowPlaying::firstPlaying({std::nullopt, PlayerTrack{false, "P", {}}, PlayerTrack{true, "Q", {"R"}},
                                        PlayerTrack{true, "S", {}}}),
              "Q \u2014 R");
    EXPECT_EQ(NowPlaying::firstPlaying({std::nullopt}), std::nullopt);
}

TEST(NowPlayingTest, ModeTitles) {
    EXPECT_EQ(NowPlaying::modeTitle(std::nullopt), "No mode");
    EXPECT_EQ(NowPlaying::modeTitle("focus"), "Focus");
    EXPECT_EQ(NowPlaying::modeTitle("9to5"), "9to5");
    EXPECT_EQ(NowPlaying::modeTitle("\u00e9t\u00e9"), "\u00c9t\u00e9");
}

} // namespace
} // namespace tocka
