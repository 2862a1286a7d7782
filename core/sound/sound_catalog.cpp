/*
 * Turns the catalog's JSON text into a SoundCatalog, writes one back as JSON, and answers lookups
 * by scanning the decoded vectors. Decoding runs top down: decode() checks the root, decodeArray()
 * hands each list element to its decoder, and that decoder reads members through the typed
 * accessors, passing along a path that names the spot. The first mismatch throws a DecodeError,
 * which decode() turns into the error text, so a half-read catalog is not returned. Duplicate ids
 * are not rejected; a lookup by id settles on the first match.
 */
#include "core/sound/sound_catalog.h"

#include <utility>

#include "core/foundation/json_numbers.h"

namespace tocka {

namespace {

using nlohmann::json;

// Thrown only inside decode() and caught there.
struct DecodeError {
    std::string message;
};

// Supplies the words after "found" in fail()'s message. Integers and fractional numbers are told
// apart because integerAt refuses 3.5 although it is a number.
std::string describe(const json& j) {
    switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::number_float: return "a fractional number";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "an integer";
    default: return "an unsupported value";
    }
}

// Being [[noreturn]] lets integerAt end on this call without a return of its own. A typical text
// is `families[0].id: expected a string, found null`.
[[noreturn]] void fail(const std::string& path, const std::string& expected, const json& got) {
    throw DecodeError{path + ": expected " + expected + ", found " + describe(got)};
}

// `object` must already be known to be an object, hence requireObject comes first in the decoders:
// find() on any other kind of value gives end(), and the error would blame a missing key. The
// result refers into the parsed document, so it is valid only while decode()'s `root` lives.
const json& member(const json& object, const std::string& path, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw DecodeError{path + ": key \"" + key + "\" is missing"};
    return *it;
}

// Members of the root have an empty path, so their key stands alone: `version`, not `.version`.
std::string keyPath(const std::string& path, const char* key) {
    return path.empty() ? std::string(key) : path + "." + key;
}

void requireObject(const json& j, const std::string& path) {
    if (!j.is_object()) fail(path.empty() ? "catalog" : path, "an object", j);
}

std::string stringAt(const json& object, const std::string& path, const char* key) {
    const json& j = member(object, path, key);
    if (!j.is_string()) fail(keyPath(path, key), "a string", j);
    return j.get<std::string>();
}

// Whole numbers in the 64-bit range only: 3 and 3.0 decode, 3.5 and 2^63 fail.
std::int64_t integerAt(const json& object, const std::string& path, const char* key) {
    const json& j = member(object, path, key);
    if (const std::optional<std::int64_t> whole = JsonNumbers::wholeNumber(j)) return *whole;
    fail(keyPath(path, key), "a 64-bit integer", j);
}

// Integers pass too: a variation of 1 is read as 1.0.
double numberAt(const json& object, const std::string& path, const char* key) {
    const json& j = member(object, path, key);
    if (!j.is_number()) fail(keyPath(path, key), "a number", j);
    return j.get<double>();
}

const json& arrayAt(const json& object, const std::string& path, const char* key) {
    const json& j = member(object, path, key);
    if (!j.is_array()) fail(keyPath(path, key), "an array", j);
    return j;
}

SoundCatalog::Family decodeFamily(const json& j, const std::string& path) {
    requireObject(j, path);
    // Braced initializers are evaluated left to right, so when several members are bad the first
    // one listed is reported.
    return {stringAt(j, path, "id"), stringAt(j, path, "name"), stringAt(j, path, "blurb")};
}

SoundCatalog::ScrollStyle decodeScrollStyle(const json& j, const std::string& path) {
    requireObject(j, path);
    return {stringAt(j, path, "id"), stringAt(j, path, "name"), stringAt(j, path, "description")};
}

SoundCatalog::VariantFile decodeVariantFile(const json& j, const std::string& path) {
    requireObject(j, path);
    return {stringAt(j, path, "file"), integerAt(j, path, "durationMs")};
}

SoundCatalog::Sound decodeSound(const json& j, const std::string& path) {
    requireObject(j, path);
    SoundCatalog::Sound s;
    s.id = stringAt(j, path, "id");
    s.kind = stringAt(j, path, "kind");
    s.family = stringAt(j, path, "family");
    s.name = stringAt(j, path, "name");
    s.description = stringAt(j, path, "description");
    s.variation = numberAt(j, path, "variation");
    const json& variants = member(j, path, "variants");
    std::string variantsPath = keyPath(path, "variants");
    if (!variants.is_object()) fail(variantsPath, "an object", variants);
    // Variant names are taken as they come, and an empty object gives a sound without files. The
    // path grows with the name: a bad length in the third sound is reported at
    // `sounds[2].variants.down.durationMs`.
    for (const auto& [name, value] : variants.items())
        s.variants[name] = decodeVariantFile(value, variantsPath + "." + name);
    return s;
}

// Reads a list member of the root, hence the empty path. One bad element throws out of the loop
// and the whole list is lost, rather than the element being skipped.
template <typename T, typename Decode>
std::vector<T> decodeArray(const json& object, const char* key, Decode decodeOne) {
    const json& array = arrayAt(object, "", key);
    std::vector<T> out;
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        out.push_back(decodeOne(array[i], std::string(key) + "[" + std::to_string(i) + "]"));
    return out;
}

} // namespace

nlohmann::json SoundCatalog::Family::toJson() const {
    return {{"id", id}, {"name", name}, {"blurb", blurb}};
}

nlohmann::json SoundCatalog::ScrollStyle::toJson() const {
    return {{"id", id}, {"name", name}, {"description", description}};
}

nlohmann::json SoundCatalog::VariantFile::toJson() const {
    return {{"file", file}, {"durationMs", durationMs}};
}

nlohmann::json SoundCatalog::Sound::toJson() const {
    // Starts as an object so that a sound without variants is written as {} and not as null, which
    // decodeSound would refuse.
    json v = json::object();
    for (const auto& [name, f] : variants) v[name] = f.toJson();
    return {{"id", id},     {"kind", kind},           {"family", family},   {"name", name},
            {"description", description}, {"variation", variation}, {"variants", std::move(v)}};
}

nlohmann::json SoundCatalog::toJson() const {
    // Explicit arrays for the same reason: an empty list has to come out as [], because arrayAt
    // refuses null.
    json f = json::array(), st = json::array(), so = json::array();
    for (const auto& x : families) f.push_back(x.toJson());
    for (const auto& x : scrollStyles) st.push_back(x.toJson());
    for (const auto& x : sounds) so.push_back(x.toJson());
    return {{"version", version},   {"sampleRate", sampleRate}, {"defaultSound", defaultSound},
            {"holdFx", holdFx},     {"families", std::move(f)}, {"scrollStyles", std::move(st)},
            {"sounds", std::move(so)}};
}

SoundCatalog::DecodeResult SoundCatalog::decode(std::string_view data) {
    // With exceptions off, malformed text yields a discarded value, which has to be tested before
    // any member is read.
    json root = json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) return {std::nullopt, "the data is not valid JSON"};
    try {
        requireObject(root, "");
        SoundCatalog c;
        // Unknown keys are ignored and members are not checked against each other: defaultSound
        // and holdFx may name sounds the list lacks, and looking those up then gives none.
        c.version = integerAt(root, "", "version");
        c.sampleRate = integerAt(root, "", "sampleRate");
        c.defaultSound = stringAt(root, "", "defaultSound");
        c.holdFx = stringAt(root, "", "holdFx");
        c.families = decodeArray<Family>(root, "families", decodeFamily);
        c.scrollStyles = decodeArray<ScrollStyle>(root, "scrollStyles", decodeScrollStyle);
        c.sounds = decodeArray<Sound>(root, "sounds", decodeSound);
        return {std::move(c), {}};
    } catch (const DecodeError& e) {
        return {std::nullopt, e.message};
    } catch (const json::exception& e) {
        // Catches what the JSON library itself throws, so that its errors also reach the caller as
        // a result and not as an exception.
        return {std::nullopt, e.what()};
    }
}

const SoundCatalog& SoundCatalog::fallback() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. Its lists are empty, so even its own default sound is not found in it.
    static const SoundCatalog catalog = [] {
        SoundCatalog c;
        c.version = 1;
        c.sampleRate = 48000;
        c.defaultSound = "snap/flint";
        c.holdFx = "fx/hold";
        return c;
    }();
    return catalog;
}

std::optional<SoundCatalog::Sound> SoundCatalog::sound(std::string_view id) const {
    for (const auto& s : sounds)
        if (s.id == id) return s;
    return std::nullopt;
}

std::vector<SoundCatalog::Sound> SoundCatalog::clickSounds() const {
    std::vector<Sound> out;
    for (const auto& s : sounds)
        if (s.kind == "click") out.push_back(s);
    return out;
}

std::vector<SoundCatalog::Sound> SoundCatalog::dragSounds() const {
    std::vector<Sound> out;
    for (const auto& s : sounds)
        if (s.kind == "drag") out.push_back(s);
    return out;
}

// Compares the sound's family text only, so it also finds sounds of a family that `families` does
// not list; nextSound() leaves those out.
std::vector<SoundCatalog::Sound> SoundCatalog::clickSoundsInFamily(std::string_view familyID) const {
    std::vector<Sound> out;
    for (const auto& s : sounds)
        if (s.kind == "click" && s.family == familyID) out.push_back(s);
    return out;
}

std::optional<std::string> SoundCatalog::file(std::string_view soundID, std::string_view variant) const {
    for (const auto& s : sounds) {
        if (s.id != soundID) continue;
        // The map compares with plain std::less, so find() needs a real std::string as its key.
        auto it = s.variants.find(std::string(variant));
        // The search ends at the first sound with this id, even when it lacks the variant; a later
        // duplicate is not tried.
        if (it == s.variants.end()) return std::nullopt;
        return it->second.file;
    }
    return std::nullopt;
}

// An unknown sound id also ends up at the hold effect; none is left only when that has no "hold"
// file either.
std::optional<std::string> SoundCatalog::holdFile(std::string_view soundID) const {
    if (auto own = file(soundID, "hold")) return own;
    return file(holdFx, "hold");
}

std::optional<std::string> SoundCatalog::scrollFile(std::string_view styleID,
                                                    std::string_view soundID) const {
    if (styleID == silentScrollStyle) return std::nullopt;
    // A style id doubles as a sound id here. Nothing stands in for a missing "scroll" file, unlike
    // in holdFile().
    std::string_view source = styleID == matchScrollStyle ? soundID : styleID;
    return file(source, "scroll");
}

std::optional<SoundCatalog::Sound> SoundCatalog::nextSound(std::string_view soundID) const {
    // Pointers into `sounds` avoid copying every candidate; only the chosen sound is copied on
    // return.
    std::vector<const Sound*> cycle;
    // The outer loop over families sets the order. With families A, B and sounds b1, a1, a2 the
    // cycle is a1, a2, b1.
    for (const auto& f : families)
        for (const auto& s : sounds)
            if (s.kind == "click" && s.family == f.id) cycle.push_back(&s);
    if (cycle.empty()) return std::nullopt;
    for (std::size_t i = 0; i < cycle.size(); ++i)
        if (cycle[i]->id == soundID) return *cycle[(i + 1) % cycle.size()];
    return *cycle.front();
}

} // namespace tocka
