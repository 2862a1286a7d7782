// tocka-soundgen: renders the app's sound set into a "Sounds" folder.
//
//   tocka_soundgen <Sounds folder>
//
// Writes every WAV (48 kHz, mono, 16-bit PCM) and "catalog.json" beside them. The folder is
// rendered next to its final place and then swapped in whole, so a failed run leaves the previous
// set intact and renamed sounds leave no stale files behind. The output depends on nothing but
// this program: no clock, no outside randomness.
//
// durationMs of a variant is round(frames * 1000 / 48000), halves rounded up; every sound here
// lasts a whole number of milliseconds, so the value is exact.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "sound_set.h"
#include "wav.h"

namespace fs = std::filesystem;
using namespace soundgen;

namespace {

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // Where char is signed, bytes of UTF-8 text are negative and would pass for control
            // characters without the cast. As it is, they are copied through unchanged.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string number(double v) {
    char buf[64];
    // Gives the shortest text that reads back as the same double and ignores the locale, so 0.35
    // is written as 0.35 with a point everywhere.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    return s;
}

long long durationMs(std::size_t frames) {
    // Adding half the divisor rounds to nearest in integer arithmetic. For 2160 frames, (2160000 +
    // 24000) / 48000 gives 45.
    return static_cast<long long>((frames * 1000 + kRate / 2) / kRate);
}

// Lays the catalog out by hand in the order of the set's vectors, so reordering the set reorders
// the file. Text goes through quoted(). Separators are chosen by index because JSON allows no
// comma after the last element.
std::string catalogJson(const SoundSet& set) {
    std::string j = "{\n";
    j += "  \"version\" : " + std::to_string(set.version) + ",\n";
    j += "  \"sampleRate\" : " + std::to_string(kRate) + ",\n";
    j += "  \"defaultSound\" : " + quoted(set.defaultSound) + ",\n";
    j += "  \"holdFx\" : " + quoted(set.holdFx) + ",\n";
    j += "  \"families\" : [\n";
    for (std::size_t i = 0; i < set.families.size(); ++i) {
        const auto& f = set.families[i];
        j += "    {\n      \"id\" : " + quoted(f.id) + ",\n      \"name\" : " + quoted(f.name) +
             ",\n      \"blurb\" : " + quoted(f.blurb) + "\n    }";
        j += i + 1 < set.families.size() ? ",\n" : "\n";
    }
    j += "  ],\n  \"scrollStyles\" : [\n";
    for (std::size_t i = 0; i < set.scrollStyles.size(); ++i) {
        const auto& s = set.scrollStyles[i];
        j += "    {\n      \"id\" : " + quoted(s.id) + ",\n      \"name\" : " + quoted(s.name) +
             ",\n      \"description\" : " + quoted(s.description) + "\n    }";
        j += i + 1 < set.scrollStyles.size() ? ",\n" : "\n";
    }
    j += "  ],\n  \"sounds\" : [\n";
    for (std::size_t i = 0; i < set.sounds.size(); ++i) {
        const auto& s = set.sounds[i];
        j += "    {\n";
        j += "      \"id\" : " + quoted(s.id) + ",\n";
        j += "      \"kind\" : " + quoted(s.kind) + ",\n";
        j += "      \"family\" : " + quoted(s.family) + ",\n";
        j += "      \"name\" : " + quoted(s.name) + ",\n";
        j += "      \"description\" : " + quoted(s.description) + ",\n";
        j += "      \"variation\" : " + number(s.variation) + ",\n";
        j += "      \"variants\" : {\n";
        for (std::size_t k = 0; k < s.variants.size(); ++k) {
            const auto& v = s.variants[k];
            j += "        " + quoted(v.name) + " : {\n";
            j += "          \"file\" : " + quoted(v.file) + ",\n";
            j += "          \"durationMs\" : " + std::to_string(durationMs(v.samples.size())) + "\n";
            j += k + 1 < s.variants.size() ? "        },\n" : "        }\n";
        }
        j += "      }\n    }";
        j += i + 1 < set.sounds.size() ? ",\n" : "\n";
    }
    j += "  ]\n}\n";
    return j;
}

// Stops at the first failure and leaves its reason in `error`; files already written stay in `dir`
// for the caller to remove. The catalog is written after the sounds it names.
bool writeAll(const SoundSet& set, const fs::path& dir, std::string& error) {
    for (const auto& s : set.sounds) {
        for (const auto& v : s.variants) {
            fs::path file = dir / v.file;
            std::error_code ec;
            // File names carry a folder, such as "snap/flint-down.wav", so the parent is created
            // first. A folder that already exists is no error here.
            fs::create_directories(file.parent_path(), ec);
            if (ec) {
                error = file.parent_path().string() + ": " + ec.message();
                return false;
            }
            if (!writeFileAtomically(file.string(), wavBytes(toPcm16(v.samples), kRate), error)) return false;
        }
    }
    std::string json = catalogJson(set);
    return writeFileAtomically((dir / "catalog.json").string(), std::vector<char>(json.begin(), json.end()), error);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <Sounds folder>\n", argv[0]);
        return 2;
    }
    const fs::path target = fs::absolute(argv[1]).lexically_normal();
    const fs::path fresh = target.string() + ".rendering";
    const fs::path old = target.string() + ".previous";

    // Rendering happens in memory before the disk is touched.
    SoundSet set = renderSoundSet();

    std::error_code ec;
    // Leftovers of an interrupted run would mix stale files into the new folder, and a filled
    // `old` would make the rename onto it fail.
    fs::remove_all(fresh, ec);
    fs::remove_all(old, ec);
    // The cleanup overwrites the shared `ec`, so callers must build their message before the call,
    // as the string arguments below do. The return value becomes the exit code: 1 for a failed
    // run, against 2 for wrong usage.
    auto failed = [&](const std::string& error) {
        std::fprintf(stderr, "tocka_soundgen: %s\n", error.c_str());
        fs::remove_all(fresh, ec);
        return 1;
    };

    std::string error;
    fs::create_directories(fresh, ec);
    if (ec) return failed(fresh.string() + ": " + ec.message());
    if (!writeAll(set, fresh, error)) return failed(error);
    const bool hadTarget = fs::exists(target);
    if (hadTarget) {
        // The current set has to move aside first, because a rename cannot replace a folder that
        // has files in it. If this step fails, the target is still where it was.
        fs::rename(target, old, ec);
        if (ec) return failed(target.string() + ": " + ec.message());
    }
    fs::rename(fresh, target, ec);
    if (ec) {
        // Taken now because the rollback on the next line reuses `ec` and would replace the
        // reason.
        std::string message = target.string() + ": " + ec.message();
        if (hadTarget) fs::rename(old, target, ec); // put the previous set back
        return failed(message);
    }
    // The previous set goes only after the new one is in place. An error here is ignored, as the
    // new set is already complete.
    fs::remove_all(old, ec);

    std::size_t files = 0;
    // Counts the WAV files; the catalog is not included.
    for (const auto& s : set.sounds) files += s.variants.size();
    std::printf("tocka_soundgen: %zu sounds, %zu files in %s\n", set.sounds.size(), files, target.c_str());
    return 0;
}
