// The sound set rendered at build time into share/tocka/Sounds: its catalog and every file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/sound/sound_catalog.h"

namespace tocka {
namespace {

// TOCKA_TEST_SHARE_DIR has to be defined by the build as a string. The catalog and every sound
// file are opened below this directory.
const std::string kSounds = std::string(TOCKA_TEST_SHARE_DIR) + "/Sounds";

// Gives nullopt only when the file cannot be opened; an empty file gives an empty string. Binary
// mode keeps the bytes as they are on systems that translate line ends.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ADD_FAILURE marks the running test as failed but does not stop it, so a caller goes on with an
// empty catalog and its own checks run against that.
SoundCatalog shipped() {
    auto text = readFile(kSounds + "/catalog.json");
    if (!text) {
        ADD_FAILURE() << "no catalog at " << kSounds;
        return {};
    }
    auto r = SoundCatalog::decode(*text);
    if (!r) ADD_FAILURE() << "the shipped catalog does not decode: " << r.error;
    return r.catalog.value_or(SoundCatalog{});
}

struct Wav {
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<std::int16_t> samples;
};

// Reads a little-endian number, highest byte first: 80 BB 00 00 becomes 0xBB80, which is 48000.
// The caller must keep at + bytes inside the string and pass at most 4 bytes. Without the cast a
// byte above 0x7F could be sign-extended and spoil the upper bits.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// RIFF/WAVE with a "fmt " and a "data" chunk, any other chunks skipped.
std::optional<Wav> readWav(const std::string& path) {
    auto b = readFile(path);
    // The first 12 bytes are the RIFF id, a size and the WAVE id. The size is not compared with
    // the real length.
    if (!b || b->size() < 12 || b->compare(0, 4, "RIFF") != 0 || b->compare(8, 4, "WAVE") != 0) return std::nullopt;
    Wav w;
    bool haveFmt = false, haveData = false;
    for (std::size_t at = 12; at + 8 <= b->size();) {
        std::string id = b->substr(at, 4);
        std::size_t size = le(*b, at + 4, 4);
        std::size_t body = at + 8;
        // A chunk that claims more bytes than remain rejects the whole file, which also keeps the
        // reads below inside the buffer.
        if (body + size > b->size()) return std::nullopt;
        // The last field read ends at byte 16 of the body. A shorter "fmt " chunk is passed over,
        // and the file then fails for want of a format.
        if (id == "fmt " && size >= 16) {
            w.format = static_cast<int>(le(*b, body, 2));
            w.channels = static_cast<int>(le(*b, body + 2, 2));
            w.rate = le(*b, body + 4, 4);
            w.bits = static_cast<int>(le(*b, body + 14, 2));
            haveFmt = true;
        } else if (id == "data") {
            // An odd last byte is dropped. The copy takes the samples in the host's byte order, so
            // it expects a little-endian machine.
            w.samples.resize(size / 2);
            std::memcpy(w.samples.data(), b->data() + body, w.samples.size() * 2);
            haveData = true;
        }
        // Chunks are padded to an even length, and the padding is not part of the size: a body of
        // 5 bytes moves on by 6.
        at = body + size + (size & 1);
    }
    if (!haveFmt || !haveData) return std::nullopt;
    return w;
}

// Spectral centroid in Hz from a plain DFT at 50 Hz steps up to 16 kHz.
double centroidHz(const std::vector<std::int16_t>& s) {
    double weighted = 0, total = 0;
    for (double f = 50; f <= 16000; f += 50) {
        double w = 2 * 3.14159265358979323846 * f / 48000, re = 0, im = 0;
        // c and sn hold the cosine and sine of n * w for sample n. Each step rotates them by w
        // with the angle sum formulas, so the library functions run once per frequency and not
        // once per sample.
        double c = 1, sn = 0, cw = std::cos(w), sw = std::sin(w);
        for (std::int16_t x : s) {
            re += x * c;
            im += x * sn;
            // The new cosine waits in nc because the sine on the next line still needs the old
            // one.
            double nc = c * cw - sn * sw;
            sn = sn * cw + c * sw;
            c = nc;
        }
        double p = re * re + im * im;
        weighted += f * p;
        total += p;
    }
    // Silence or an empty list has no power at all and gives 0 instead of a division by zero.
    return total > 0 ? weighted / total : 0;
}

bool has(const SoundCatalog::Sound& s, const char* variant) { return s.variants.count(variant) > 0; }

TEST(ShippedSoundSet, CatalogHasWhatTheAppNeeds) {
    SoundCatalog c = shipped();
    EXPECT_GE(c.version, 1);
    EXPECT_EQ(c.sampleRate, 48000);

    std::set<std::string> ids;
    for (const auto& s : c.sounds) {
        EXPECT_TRUE(ids.insert(s.id).second) << "duplicate id " << s.id;
        // rfind with position 0 can only match at the start, so a result of 0 means "begins with".
        EXPECT_NE(s.id.rfind("custom/", 0), 0u) << s.id;
        EXPECT_EQ(s.id.rfind(s.family + "/", 0), 0u) << "ids are family/name: " << s.id;
        EXPECT_GE(s.variation, 0.0) << s.id;
        EXPECT_LE(s.variation, 1.0) << s.id;
        EXPECT_FALSE(s.name.empty() || s.description.empty()) << s.id;
        EXPECT_FALSE(s.variants.empty()) << s.id;
    }

    auto flint = c.sound(c.defaultSound);
    EXPECT_EQ(c.defaultSound, "snap/flint");
    // The lines below dereference the result, so a missing default sound has to end the test here.
    ASSERT_TRUE(flint);
    EXPECT_EQ(flint->kind, "click");
    EXPECT_EQ(flint->family, "snap");
    auto fx = c.sound(c.holdFx);
    EXPECT_EQ(c.holdFx, "fx/hold");
    ASSERT_TRUE(fx);
    EXPECT_TRUE(has(*fx, "hold"));

    EXPECT_GE(c.families.size(), 5u);
    std::set<std::string> familyIDs;
    for (const auto& f : c.families) {
        EXPECT_TRUE(familyIDs.insert(f.id).second) << f.id;
        EXPECT_FALSE(f.name.empty() || f.blurb.empty()) << f.id;
        EXPECT_FALSE(c.clickSoundsInFamily(f.id).empty()) << "family without sounds: " << f.id;
    }

    auto clicks = c.clickSounds();
    EXPECT_GE(clicks.size(), 15u);
    int ownHolds = 0;
    for (const auto& s : clicks) {
        EXPECT_TRUE(familyIDs.count(s.family)) << "click sound outside the families: " << s.id;
        for (const char* v : {"down", "up", "double", "scroll"}) EXPECT_TRUE(has(s, v)) << s.id << " " << v;
        // "hold" is optional for a click sound; the flag adds 0 or 1, and at least one sound must
        // bring its own.
        ownHolds += has(s, "hold");
    }
    EXPECT_GE(ownHolds, 1);

    // Every click sound is reachable by stepping "next sound" from the default.
    std::set<std::string> seen;
    std::optional<SoundCatalog::Sound> at = flint;
    // The walk takes at most as many steps as there are click sounds. A cycle that closes early
    // repeats ids, which leaves the set too small.
    for (std::size_t i = 0; at && i < clicks.size(); ++i, at = c.nextSound(at->id)) seen.insert(at->id);
    EXPECT_EQ(seen.size(), clicks.size());

    auto drags = c.dragSounds();
    EXPECT_GE(drags.size(), 2u);
    for (const auto& s : drags) EXPECT_TRUE(has(s, "loop")) << s.id;

    ASSERT_GE(c.scrollStyles.size(), 5u);
    std::set<std::string> styleIDs;
    for (const auto& st : c.scrollStyles) {
        EXPECT_TRUE(styleIDs.insert(st.id).second) << st.id;
        EXPECT_FALSE(st.name.empty() || st.description.empty()) << st.id;
        // These two styles are exempt from having a tick file; all others must resolve to one for
        // the default sound.
        if (st.id != SoundCatalog::matchScrollStyle && st.id != SoundCatalog::silentScrollStyle) {
            EXPECT_TRUE(c.scrollFile(st.id, c.defaultSound)) << "style without a tick: " << st.id;
        }
    }
    EXPECT_TRUE(styleIDs.count("match"));
    EXPECT_TRUE(styleIDs.count("silent"));
}

// durationMs is round(frames * 1000 / 48000) with halves rounded up.
TEST(ShippedSoundSet, EveryFileIsWellFormedAndClean) {
    SoundCatalog c = shipped();
    const double fullScale = 32768.0;
    const double ceiling = fullScale * std::pow(10.0, -1.0 / 20.0); // -1 dBFS
    // In sample units the ceiling is about 29204, this floor about 11627, the onset level 327.68
    // and silence about 3.28, so a silent tail may only hold values from -3 to 3.
    const double floorLevel = fullScale * std::pow(10.0, -9.0 / 20.0);
    const double onsetLevel = fullScale * 0.01;                     // -40 dBFS
    const double silence = fullScale * std::pow(10.0, -80.0 / 20.0);
    int files = 0;
    for (const auto& s : c.sounds) {
        for (const auto& [variant, vf] : s.variants) {
            SCOPED_TRACE(s.id + " " + variant + " " + vf.file);
            ++files;
            EXPECT_EQ(vf.file.find(".."), std::string::npos);
            auto w = readWav(kSounds + "/" + vf.file);
            ASSERT_TRUE(w) << "missing or unreadable";
            EXPECT_EQ(w->format, 1);
            EXPECT_EQ(w->channels, 1);
            EXPECT_EQ(w->bits, 16);
            EXPECT_EQ(w->rate, 48000u);
            const auto& x = w->samples;
            // More than 10 ms. This also guards the index arithmetic below, where x.size() - 96
            // would wrap on a shorter file.
            ASSERT_GT(x.size(), 480u);
            EXPECT_LE(x.size(), 4u * 48000u); // the engine keeps only the first 4 s
            // Adding half the divisor rounds halves up: 2424 samples last 50.5 ms and must be
            // listed as 51.
            EXPECT_EQ(vf.durationMs, static_cast<std::int64_t>((x.size() * 1000 + 24000) / 48000));

            double peak = 0, sum = 0;
            for (std::int16_t v : x) {
                peak = std::max(peak, std::abs(static_cast<double>(v)));
                sum += v;
            }
            EXPECT_LE(peak, ceiling);
            EXPECT_GE(peak, floorLevel) << "not normalised";
            EXPECT_LT(std::abs(sum / static_cast<double>(x.size())), 1e-3 * fullScale) << "DC offset";

            // A loop is judged by its seam alone; the onset and tail checks after the continue are
            // for sounds that start and end.
            if (variant == "loop") {
                // The last sample runs into the first: the jump is no bigger than the usual step.
                double sq = 0;
                for (std::size_t i = 1; i < x.size(); ++i) sq += std::pow(double(x[i]) - x[i - 1], 2);
                double typicalStep = std::sqrt(sq / static_cast<double>(x.size() - 1));
                EXPECT_LE(std::abs(double(x.back()) - x.front()), 3 * typicalStep) << "loop seam clicks";
                continue;
            }
            // If no sample exceeds the level, the result is the end, at least 481 samples in, so
            // the check fails as it should.
            auto onset = std::find_if(x.begin(), x.end(), [&](std::int16_t v) { return std::abs(v) > onsetLevel; });
            EXPECT_LT(onset - x.begin(), 48) << "onset later than 1 ms";
            // The last 96 samples are 2 ms.
            for (std::size_t i = x.size() - 96; i < x.size(); ++i)
                ASSERT_LE(std::abs(double(x[i])), silence) << "tail not silent at sample " << i;
        }
    }
    // Fifteen click sounds with four variants, two drag loops and one hold effect make 63.
    EXPECT_GE(files, 15 * 4 + 2 + 1);
}

// A release belongs to its press: shorter, softer and a little higher.
TEST(ShippedSoundSet, ReleasesAreShorterSofterAndHigherThanPresses) {
    SoundCatalog c = shipped();
    for (const auto& s : c.clickSounds()) {
        SCOPED_TRACE(s.id);
        auto down = readWav(kSounds + "/" + s.variants.at("down").file);
        auto up = readWav(kSounds + "/" + s.variants.at("up").file);
        ASSERT_TRUE(down && up);
        auto peak = [](const Wav& w) {
            int p = 0;
            for (std::int16_t v : w.samples) p = std::max(p, std::abs(int(v)));
            return p;
        };
        EXPECT_LT(up->samples.size(), down->samples.size());
        EXPECT_LT(peak(*up), peak(*down));
        // Scaling all samples leaves the centroid unchanged, so the softer release is compared by
        // its spectrum and not by its level.
        EXPECT_GT(centroidHz(up->samples), centroidHz(down->samples));
        const auto downMs = s.variants.at("down").durationMs;
        EXPECT_GE(downMs, 20);
        EXPECT_LE(downMs, 100);
    }
}

} // namespace
} // namespace tocka
