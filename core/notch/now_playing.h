#pragma once
// The panel's "now playing" line from what media players announce over MPRIS: which players to
// ask and in what order, and the line a playing track gives. Also the panel's mode title.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tocka::NowPlaying {

// Every player's bus name starts with this.
inline constexpr std::string_view kMprisPrefix = "org.mpris.MediaPlayer2.";
// Spotify's bus name, asked before all others.
inline constexpr std::string_view kSpotifyName = "org.mpris.MediaPlayer2.spotify";

// The players among the bus names, Spotify first (and its instances, "…spotify.instance12"),
// then by name. Names that are not players are left out.
std::vector<std::string> playerOrder(const std::vector<std::string>& busNames);

// What one player announces; `playing` is PlaybackStatus == "Playing".
struct PlayerTrack {
    bool playing = false;
    std::string title;
    std::vector<std::string> artists;
};

// "title — artist, artist" for a playing track with a title; the title alone when no artist is
// named; none when not playing or without a title. Blank artists are skipped.
std::optional<std::string> line(const PlayerTrack& track);

// The first line among the players' answers in their order; none when none plays.
std::optional<std::string> firstPlaying(const std::vector<std::optional<PlayerTrack>>& answers);

// The mode id with its first character upper-cased ("focus" → "Focus"); "No mode" without one.
std::string modeTitle(const std::optional<std::string>& mode);

} // namespace tocka::NowPlaying
