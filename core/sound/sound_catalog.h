#pragma once
// The catalog of the sounds that ship with the app ("Sounds/catalog.json"): families, scroll
// styles and sounds, each sound with its variant files. A plain value, decoded once and then only
// queried; every lookup answers "none" (or an empty list) rather than failing.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tocka {

struct SoundCatalog {
    struct Family {
        std::string id;
        std::string name;
        std::string blurb;

        bool operator==(const Family&) const = default;
        nlohmann::json toJson() const;
    };

    struct ScrollStyle {
        std::string id;
        std::string name;
        std::string description;

        bool operator==(const ScrollStyle&) const = default;
        nlohmann::json toJson() const;
    };

    struct VariantFile {
        std::string file;        // relative to the "Sounds" folder
        std::int64_t durationMs = 0;

        bool operator==(const VariantFile&) const = default;
        nlohmann::json toJson() const;
    };

    struct Sound {
        std::string id;
        std::string kind;        // "click", "drag", or anything else (reached by id only)
        std::string family;
        std::string name;
        std::string description;
        double variation = 0;
        std::map<std::string, VariantFile> variants; // "down", "up", "double", "hold", "scroll", "loop"

        bool operator==(const Sound&) const = default;
        nlohmann::json toJson() const;
    };

    struct DecodeResult; // a catalog, or the decoder's error

    static constexpr std::string_view matchScrollStyle = "match";
    static constexpr std::string_view silentScrollStyle = "silent";

    std::int64_t version = 1;
    std::int64_t sampleRate = 48000;
    std::string defaultSound;
    std::string holdFx;
    std::vector<Family> families;
    std::vector<ScrollStyle> scrollStyles;
    std::vector<Sound> sounds;

    bool operator==(const SoundCatalog&) const = default;
    nlohmann::json toJson() const;

    // Strict: fails on text that is not JSON, a missing key or a value of the wrong type.
    static DecodeResult decode(std::string_view data);

    // Version 1, 48000 Hz, default "snap/flint", hold effect "fx/hold", nothing else.
    static const SoundCatalog& fallback();

    std::optional<Sound> sound(std::string_view id) const;
    std::vector<Sound> clickSounds() const;
    std::vector<Sound> dragSounds() const;
    std::vector<Sound> clickSoundsInFamily(std::string_view familyID) const;

    std::optional<std::string> file(std::string_view soundID, std::string_view variant) const;
    // The sound's own "hold", else the hold effect sound's "hold".
    std::optional<std::string> holdFile(std::string_view soundID) const;
    // "silent": none; "match": the click sound's "scroll"; else the "scroll" of the sound named
    // by the style id.
    std::optional<std::string> scrollFile(std::string_view styleID, std::string_view soundID) const;
    // The click sound after this one, cycling family by family; the first one for an id that is
    // not in the cycle; none when the cycle is empty.
    std::optional<Sound> nextSound(std::string_view soundID) const;
};

struct SoundCatalog::DecodeResult {
    std::optional<SoundCatalog> catalog;
    std::string error; // set when catalog is absent

    explicit operator bool() const { return catalog.has_value(); }
};

} // namespace tocka
