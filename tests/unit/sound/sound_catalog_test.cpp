/*
 * Tests decoding a sound catalog from JSON text and the lookups made on the result. Most tests
 * start from one JSON fixture, often alter a copy of it, and pass it through decoded(), which
 * turns it into text and back into a catalog. The rejection tests call SoundCatalog::decode
 * directly, because they need its error text. Lookup results are reduced to ids by ids() and
 * idOf() so that a mismatch prints short strings. The last test covers the built-in fallback
 * catalog, which uses no fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/sound/sound_catalog.h"

namespace tocka {
namespace {

using nlohmann::json;

// Families listed "b" before "a"; "z/orphan" is a click sound of an unlisted family.
json fixture() {
    auto variant = [](const std::string& file, int ms) { return json{{"file", file}, {"durationMs", ms}}; };
    // Name and description are derived from the id, so "a/one" gets "a/one name" and "a/one text",
    // which the decoding test expects. The variation is 0.4 throughout.
    auto sound = [](const std::string& id, const std::string& kind, const std::string& family, json variants) {
        return json{{"id", id},     {"kind", kind}, {"family", family}, {"name", id + " name"},
                    {"description", id + " text"}, {"variation", 0.4}, {"variants", std::move(variants)}};
    };
    // The sound a/one has its own scroll and hold variants while b/two has neither, which lets the
    // lookup tests tell an own file from a fallback. Tests reach sounds, families and styles by
    // position, so a new entry belongs at the end of its list: putting it earlier changes what
    // sounds[3] or sounds[4] refers to. Counts and id lists in the tests must then be updated too.
    return json{
        {"version", 3},
        {"sampleRate", 44100},
        {"defaultSound", "a/one"},
        {"holdFx", "fx/hold"},
        {"families", json::array({json{{"id", "b"}, {"name", "B"}, {"blurb", "bees"}},
                                  json{{"id", "a"}, {"name", "A"}, {"blurb", "ants"}}})},
        {"scrollStyles", json::array({json{{"id", "match"}, {"name", "Match"}, {"description", "m"}},
                                      json{{"id", "silent"}, {"name", "Silent"}, {"description", "s"}},
                                      json{{"id", "t/tick"}, {"name", "Tick"}, {"description", "t"}}})},
        {"sounds",
         json::array({
             sound("a/one", "click", "a",
                   {{"down", variant("a/one-down.wav", 40)}, {"up", variant("a/one-up.wav", 25)},
                    {"scroll", variant("a/one-scroll.wav", 20)}, {"hold", variant("a/one-hold.wav", 300)}}),
             sound("b/two", "click", "b", {{"down", variant("b/two-down.wav", 40)}, {"up", variant("b/two-up.wav", 30)}}),
             sound("a/three", "click", "a",
                   {{"down", variant("a/three-down.wav", 50)}, {"double", variant("a/three-double.wav", 90)}}),
             sound("z/orphan", "click", "z", {{"down", variant("z/orphan-down.wav", 10)}}),
             sound("fx/hold", "fx", "fx", {{"hold", variant("fx/hold-hold.wav", 400)}}),
             sound("d/loop", "drag", "d", {{"loop", variant("d/loop-loop.wav", 800)}}),
             sound("t/tick", "scroll", "t", {{"scroll", variant("t/tick-scroll.wav", 20)}}),
         })},
    };
}

SoundCatalog decoded(const json& j) {
    auto r = SoundCatalog::decode(j.dump());
    // A fatal assertion can't be used in a function that returns a value. On failure the error is
    // recorded here and an empty catalog is returned, so the caller carries on without reading an
    // empty optional.
    EXPECT_TRUE(r) << r.error;
    return r.catalog.value_or(SoundCatalog{});
}

std::vector<std::string> ids(const std::vector<SoundCatalog::Sound>& sounds) {
    std::vector<std::string> out;
    for (const auto& s : sounds) out.push_back(s.id);
    return out;
}

// Keeps "no sound" apart from a sound whose id is empty.
std::optional<std::string> idOf(const std::optional<SoundCatalog::Sound>& s) {
    return s ? std::optional<std::string>(s->id) : std::nullopt;
}

TEST(SoundCatalogDecode, ReadsEveryFieldAndRoundTrips) {
    SoundCatalog c = decoded(fixture());
    EXPECT_EQ(c.version, 3);
    EXPECT_EQ(c.sampleRate, 44100);
    EXPECT_EQ(c.defaultSound, "a/one");
    EXPECT_EQ(c.holdFx, "fx/hold");
    // The size is asserted before any indexing, so a short list ends the test instead of being
    // read past its end.
    ASSERT_EQ(c.families.size(), 2u);
    EXPECT_EQ(c.families[0], (SoundCatalog::Family{"b", "B", "bees"}));
    ASSERT_EQ(c.scrollStyles.size(), 3u);
    EXPECT_EQ(c.scrollStyles[2], (SoundCatalog::ScrollStyle{"t/tick", "Tick", "t"}));
    ASSERT_EQ(c.sounds.size(), 7u);
    const auto& one = c.sounds[0];
    EXPECT_EQ(one.kind, "click");
    EXPECT_EQ(one.family, "a");
    EXPECT_EQ(one.name, "a/one name");
    EXPECT_EQ(one.description, "a/one text");
    EXPECT_DOUBLE_EQ(one.variation, 0.4);
    EXPECT_EQ(one.variants.size(), 4u);
    EXPECT_EQ(one.variants.at("hold"), (SoundCatalog::VariantFile{"a/one-hold.wav", 300}));

    // Encodes and decodes once more, so toJson must write every field that equality compares, in a
    // form that decode accepts.
    auto again = SoundCatalog::decode(c.toJson().dump());
    ASSERT_TRUE(again) << again.error;
    EXPECT_EQ(*again.catalog, c);
}

TEST(SoundCatalogDecode, AcceptsWholeNumbersUnknownKeysAndEmptyLists) {
    json j = fixture();
    // The number is dumped as 2.0, so the decoder meets a floating-point value and must see that
    // it is whole. The 1.5 in the rejection test below must fail.
    j["version"] = 2.0;                  // a whole number written with a fraction part
    j["sounds"][0]["variation"] = 1;     // an integer where a double is expected
    j["extra"] = {{"anything", true}};
    // This adds a variant with an unfamiliar name and, inside it, an unfamiliar "gain" key.
    // Neither may make decoding fail.
    j["sounds"][0]["variants"]["loud"] = {{"file", "x.wav"}, {"durationMs", 1}, {"gain", 2}};
    SoundCatalog c = decoded(j);
    EXPECT_EQ(c.version, 2);
    EXPECT_DOUBLE_EQ(c.sounds[0].variation, 1.0);
    EXPECT_EQ(c.sounds[0].variants.at("loud").file, "x.wav"); // further variant names are kept, never looked up

    // The three lists may be empty but not absent: the rejection test erases the same keys and
    // expects errors.
    json empty = fixture();
    empty["families"] = json::array();
    empty["scrollStyles"] = json::array();
    empty["sounds"] = json::array();
    EXPECT_TRUE(decoded(empty).sounds.empty());
}

TEST(SoundCatalogDecode, RejectsMissingKeysAndWrongTypes) {
    struct Case {
        const char* what;
        std::function<void(json&)> spoil;
        const char* mentions; // the error names the culprit
    };
    // Each case breaks one thing in an otherwise valid catalog, so the error can only come from
    // that change. The number 9223372036854775808 is 2^63, one more than a signed 64-bit integer
    // can hold. Errors for a bad family include its index, such as families[1], and a top level of
    // the wrong type is reported as "catalog".
    const std::vector<Case> cases = {
        {"no version", [](json& j) { j.erase("version"); }, "version"},
        {"no sampleRate", [](json& j) { j.erase("sampleRate"); }, "sampleRate"},
        {"no defaultSound", [](json& j) { j.erase("defaultSound"); }, "defaultSound"},
        {"no holdFx", [](json& j) { j.erase("holdFx"); }, "holdFx"},
        {"no families", [](json& j) { j.erase("families"); }, "families"},
        {"no scrollStyles", [](json& j) { j.erase("scrollStyles"); }, "scrollStyles"},
        {"no sounds", [](json& j) { j.erase("sounds"); }, "sounds"},
        {"fractional version", [](json& j) { j["version"] = 1.5; }, "version"},
        {"version as text", [](json& j) { j["version"] = "1"; }, "version"},
        {"version beyond 64 bits", [](json& j) { j["version"] = 9223372036854775808ull; }, "version"},
        {"sampleRate as boolean", [](json& j) { j["sampleRate"] = true; }, "sampleRate"},
        {"holdFx null", [](json& j) { j["holdFx"] = nullptr; }, "holdFx"},
        {"families as object", [](json& j) { j["families"] = json::object(); }, "families"},
        {"family without blurb", [](json& j) { j["families"][1].erase("blurb"); }, "families[1]"},
        {"family not an object", [](json& j) { j["families"][0] = "b"; }, "families[0]"},
        {"scroll style without description", [](json& j) { j["scrollStyles"][0].erase("description"); }, "description"},
        {"sound without kind", [](json& j) { j["sounds"][3].erase("kind"); }, "kind"},
        {"variation as text", [](json& j) { j["sounds"][0]["variation"] = "0.5"; }, "variation"},
        {"variants as array", [](json& j) { j["sounds"][0]["variants"] = json::array(); }, "variants"},
        {"fractional duration", [](json& j) { j["sounds"][1]["variants"]["up"]["durationMs"] = 30.5; }, "durationMs"},
        {"file as number", [](json& j) { j["sounds"][1]["variants"]["down"]["file"] = 7; }, "file"},
        {"variant without durationMs", [](json& j) { j["sounds"][4]["variants"]["hold"].erase("durationMs"); }, "durationMs"},
        {"top level array", [](json& j) { j = json::array({j}); }, "catalog"},
    };
    for (const auto& c : cases) {
        // A fresh fixture for every case keeps one case's damage out of the next.
        json j = fixture();
        c.spoil(j);
        auto r = SoundCatalog::decode(j.dump());
        EXPECT_FALSE(r) << c.what;
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << c.what << ": " << r.error;
    }
    // These texts are not valid JSON at all, the last because of its trailing comma. No key can be
    // blamed, so the error only has to be non-empty.
    for (const char* text : {"", "{", "not json", "{\"version\": 1,}"}) {
        auto r = SoundCatalog::decode(text);
        EXPECT_FALSE(r) << text;
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(SoundCatalogLookup, ListsKeepCatalogOrder) {
    SoundCatalog c = decoded(fixture());
    // z/orphan is included although no listed family has the id "z": this list goes by kind and
    // ignores the family list.
    EXPECT_EQ(ids(c.clickSounds()), (std::vector<std::string>{"a/one", "b/two", "a/three", "z/orphan"}));
    EXPECT_EQ(ids(c.dragSounds()), (std::vector<std::string>{"d/loop"}));
    // Family "a" is listed after "b"; its sounds still come in catalog order, click sounds only.
    EXPECT_EQ(ids(c.clickSoundsInFamily("a")), (std::vector<std::string>{"a/one", "a/three"}));
    // A sound of family "fx" exists, but its kind is "fx" and not "click", so it is left out. The
    // next line shows that family ids are case-sensitive.
    EXPECT_TRUE(c.clickSoundsInFamily("fx").empty());
    EXPECT_TRUE(c.clickSoundsInFamily("A").empty());
    EXPECT_EQ(idOf(c.sound("t/tick")), "t/tick");
    EXPECT_EQ(c.sound("A/ONE"), std::nullopt);
}

TEST(SoundCatalogLookup, Files) {
    SoundCatalog c = decoded(fixture());
    using Opt = std::optional<std::string>;
    struct Case {
        const char* op;
        // What a and b mean depends on op: sound id and variant name for "file", sound id alone
        // for "hold", scroll style and click sound id for "scroll".
        std::string a, b;
        Opt expected;
    };
    const std::vector<Case> cases = {
        {"file", "a/one", "down", "a/one-down.wav"},
        {"file", "a/one", "double", std::nullopt},
        {"file", "a/one", "Down", std::nullopt},
        {"file", "nope", "down", std::nullopt},
        {"hold", "a/one", "", "a/one-hold.wav"},          // its own
        {"hold", "b/two", "", "fx/hold-hold.wav"},        // the hold effect's
        {"hold", "nope", "", "fx/hold-hold.wav"},         // unknown ids too
        {"hold", "custom/Snap.wav", "", "fx/hold-hold.wav"},
        {"scroll", "silent", "a/one", std::nullopt},
        {"scroll", "match", "a/one", "a/one-scroll.wav"},
        {"scroll", "match", "b/two", std::nullopt},       // no "scroll" variant, no fallback
        {"scroll", "match", "custom/Snap.wav", std::nullopt},
        {"scroll", "t/tick", "b/two", "t/tick-scroll.wav"},
        {"scroll", "a/one", "b/two", "a/one-scroll.wav"}, // any sound id serves as a style
        {"scroll", "nope", "a/one", std::nullopt},
        {"scroll", "Match", "a/one", std::nullopt},
    };
    for (const auto& k : cases) {
        // Any op other than "file" or "hold" ends up in scrollFile, so a misspelled op in the
        // table would silently test the wrong lookup.
        Opt got = std::string(k.op) == "file" ? c.file(k.a, k.b)
                : std::string(k.op) == "hold" ? c.holdFile(k.a)
                                              : c.scrollFile(k.a, k.b);
        EXPECT_EQ(got, k.expected) << k.op << "(" << k.a << ", " << k.b << ")";
    }

    // With holdFx naming a sound that isn't in the catalog, b/two has nothing to fall back on,
    // while a/one still finds its own hold file.
    json noFx = fixture();
    noFx["holdFx"] = "fx/missing";
    EXPECT_EQ(decoded(noFx).holdFile("b/two"), std::nullopt);
    EXPECT_EQ(decoded(noFx).holdFile("a/one"), "a/one-hold.wav");
}

TEST(SoundCatalogLookup, NextSoundCyclesFamilyByFamily) {
    SoundCatalog c = decoded(fixture());
    // The cycle: family "b" (b/two), then family "a" (a/one, a/three); z/orphan is not in it.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {"b/two", "a/one"}, {"a/one", "a/three"}, {"a/three", "b/two"}, // wraps to the first
        {"z/orphan", "b/two"}, {"fx/hold", "b/two"}, {"custom/Snap.wav", "b/two"}, {"", "b/two"},
    };
    // Ids outside the cycle, unknown ones and the empty one included, lead to its first sound,
    // b/two.
    for (const auto& [from, to] : steps) EXPECT_EQ(idOf(c.nextSound(from)), to) << from;

    // A family listed twice puts its sounds in the cycle twice. Stepping on from either copy of
    // a/three gives a/one, so the walk still moves and doesn't get stuck.
    json twice = fixture();
    twice["families"] = json::array({json{{"id", "a"}, {"name", "A"}, {"blurb", ""}},
                                     json{{"id", "a"}, {"name", "A"}, {"blurb", ""}}});
    SoundCatalog t = decoded(twice); // cycle a/one, a/three, a/one, a/three
    EXPECT_EQ(idOf(t.nextSound("a/three")), "a/one");
    EXPECT_EQ(idOf(t.nextSound("a/one")), "a/three");

    // With one sound in the cycle, the step wraps round to the same sound.
    json single = fixture();
    single["families"] = json::array({json{{"id", "b"}, {"name", "B"}, {"blurb", ""}}});
    EXPECT_EQ(idOf(decoded(single).nextSound("b/two")), "b/two");

    // The only listed family has no click sounds, so the cycle is empty. The result is then no
    // sound at all, even for a/one, which does exist.
    json none = fixture();
    none["families"] = json::array({json{{"id", "fx"}, {"name", "FX"}, {"blurb", ""}}});
    EXPECT_EQ(decoded(none).nextSound("a/one"), std::nullopt);
}

TEST(SoundCatalogFallback, HasTheDefaultsAndFindsNothing) {
    const SoundCatalog& f = SoundCatalog::fallback();
    // Comparing addresses shows that repeated calls return the same object and not equal copies.
    EXPECT_EQ(&f, &SoundCatalog::fallback());
    EXPECT_EQ(f.version, 1);
    EXPECT_EQ(f.sampleRate, 48000);
    EXPECT_EQ(f.defaultSound, "snap/flint");
    EXPECT_EQ(f.holdFx, "fx/hold");
    EXPECT_TRUE(f.families.empty());
    EXPECT_TRUE(f.scrollStyles.empty());
    EXPECT_TRUE(f.clickSounds().empty());
    EXPECT_TRUE(f.dragSounds().empty());
    // The default id is only a name here: the fallback lists no sounds, so looking it up, or any
    // file for it, finds nothing. Callers must cope with a default sound that can't be resolved.
    EXPECT_EQ(f.sound("snap/flint"), std::nullopt);
    EXPECT_EQ(f.file("snap/flint", "down"), std::nullopt);
    EXPECT_EQ(f.holdFile("snap/flint"), std::nullopt);
    EXPECT_EQ(f.scrollFile(SoundCatalog::matchScrollStyle, "snap/flint"), std::nullopt);
    EXPECT_EQ(f.nextSound("snap/flint"), std::nullopt);
    EXPECT_EQ(SoundCatalog::matchScrollStyle, "match");
    EXPECT_EQ(SoundCatalog::silentScrollStyle, "silent");
}

} // namespace
} // namespace tocka
