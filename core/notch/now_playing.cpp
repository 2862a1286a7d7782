/*
 * Picks the media players out of a list of bus names, puts them in order and turns their answers
 * into one line of text. firstPlaying keeps the order it is given, so Spotify wins only if the
 * answers arrive in the order of playerOrder. No state is kept between calls.
 */
#include "core/notch/now_playing.h"

#include <algorithm>

#include "core/foundation/unicode_text.h"

namespace tocka::NowPlaying {

using UnicodeText::graphemePrefix;
using UnicodeText::trimmed;
using UnicodeText::upperCased;

namespace {

// The name must end here or go on with a dot: "…spotify.instance12" counts, "…spotifyd" sorts with
// the others.
bool nowPlayingIsSpotify(std::string_view name) {
    if (!name.starts_with(kSpotifyName)) return false;
    return name.size() == kSpotifyName.size() || name[kSpotifyName.size()] == '.';
}

} // namespace

std::vector<std::string> playerOrder(const std::vector<std::string>& busNames) {
    std::vector<std::string> players;
    for (const std::string& name : busNames)
        if (name.size() > kMprisPrefix.size() && std::string_view(name).starts_with(kMprisPrefix)) players.push_back(name);
    std::sort(players.begin(), players.end(), [](const std::string& a, const std::string& b) {
        const bool spotifyA = nowPlayingIsSpotify(a);
        const bool spotifyB = nowPlayingIsSpotify(b);
        if (spotifyA != spotifyB) return spotifyA;
        return a < b;
    });
    // Sorting has put equal names side by side, which std::unique needs to drop every repeat.
    players.erase(std::unique(players.begin(), players.end()), players.end());
    return players;
}

std::optional<std::string> line(const PlayerTrack& track) {
    // Trimming only decides what is blank; title and artists enter the line as given.
    if (!track.playing || trimmed(track.title).empty()) return std::nullopt;
    std::string artists;
    for (const std::string& artist : track.artists) {
        if (trimmed(artist).empty()) continue;
        if (!artists.empty()) artists += ", ";
        artists += artist;
    }
    if (artists.empty()) return track.title;
    return track.title + " \u2014 " + artists;
}

std::optional<std::string> firstPlaying(const std::vector<std::optional<PlayerTrack>>& answers) {
    for (const std::optional<PlayerTrack>& answer : answers)
        if (answer)
            if (std::optional<std::string> text = line(*answer)) return text;
    return std::nullopt;
}

std::string modeTitle(const std::optional<std::string>& mode) {
    if (!mode) return "No mode";
    if (mode->empty()) return *mode;
    // Cuts by grapheme, so a letter and its combining mark stay together. The rest starts after
    // the original's byte length, since upper-casing can change it ("ß" → "SS").
    const std::string first(graphemePrefix(*mode, 1));
    return upperCased(first) + mode->substr(first.size());
}

} // namespace tocka::NowPlaying
