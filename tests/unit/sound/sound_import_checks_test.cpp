/*
 * Tests the checks made on a file before it is imported as a sound: whether its name is valid
 * UTF-8, how a bad name is shown, and which files are refused with what message. The refusal tests
 * pass in plain FileFacts records, so no real pipes, devices or huge files are needed. Text
 * validity is also compared with what nlohmann-json will encode, since the two must agree.
 */
#include "core/sound/sound_import_checks.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tocka {
namespace {

using namespace SoundImportChecks;
using ::testing::HasSubstr;

TEST(SoundImportChecksTest, Utf8IsWhatTheJsonEncoderTakes) {
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        std::string shown;
    };
    // A bad byte becomes U+FFFD, but a sequence that starts well and is cut short becomes just
    // one: E2 80 at the end gives a single mark. In the surrogate case A0 may not follow ED, so
    // ED, A0 and 80 each get their own.
    const std::vector<Case> cases = {
        {"ascii", "Click.wav", true, "Click.wav"},
        {"empty", "", true, ""},
        {"two, three and four bytes", "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\x8A.wav", true,
         "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\x8A.wav"},
        {"latin-1 byte", "Caf\xE9.wav", false, "Caf\uFFFD.wav"},
        {"stray continuation", "a\x80" "b", false, "a\uFFFD" "b"},
        {"overlong slash", "a\xC0\xAF" "b", false, "a\uFFFD\uFFFD" "b"},
        {"surrogate", "a\xED\xA0\x80" "b", false, "a\uFFFD\uFFFD\uFFFD" "b"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short at the end", "ab\xE2\x80", false, "ab\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
        EXPECT_EQ(shownText(c.text), c.shown);
        // The preferences are encoded with nlohmann-json, which throws on exactly these texts.
        bool encodes = true;
        try {
            (void)nlohmann::json(c.text).dump();
        } catch (const nlohmann::json::exception&) {
            encodes = false;
        }
        EXPECT_EQ(encodes, c.valid);
        // Repaired text must itself pass the check, whatever the input was.
        EXPECT_TRUE(isValidUtf8(shownText(c.text)));
    }
}

TEST(SoundImportChecksTest, RefusesWhatMustNotBeOpenedNamingTheFile) {
    // The limit itself is still accepted; one byte more is refused.
    constexpr std::uint64_t limit = kLargestFileBytes;
    struct Case {
        FileFacts facts;
        std::optional<std::string> says; // none: accepted
    };
    // The accepted LOUD.M4A shows that case in the extension doesn't matter. A name that is only
    // ".wav" or "wav" counts as having no extension. Where several reasons apply, the order of the
    // checks decides which is reported: file type before extension, and extension before size.
    const std::vector<Case> cases = {
        {{"Click.wav", FileType::regular, 1000, ""}, std::nullopt},
        {{"LOUD.M4A", FileType::regular, limit, ""}, std::nullopt},
        {{".hidden.caf", FileType::regular, 10, ""}, std::nullopt},
        {{"gone.wav", FileType::unreadable, 0, "No such file or directory"},
         "\u201Cgone.wav\u201D could not be read (No such file or directory)."},
        {{"Loops", FileType::folder, 4096, ""}, "\u201CLoops\u201D is a folder"},
        {{"pipe.wav", FileType::pipe, 0, ""}, "\u201Cpipe.wav\u201D is a pipe, not a sound file."},
        {{"null", FileType::device, 0, ""}, "\u201Cnull\u201D is a device, not a sound file."},
        {{"sock.wav", FileType::socket, 0, ""}, "\u201Csock.wav\u201D is not a regular file."},
        {{"notes.txt", FileType::regular, 10, ""}, "\u201Cnotes.txt\u201D is not a supported sound file"},
        {{"beep.ogg", FileType::regular, 10, ""}, "is not a supported sound file"},
        {{".wav", FileType::regular, 10, ""}, "is not a supported sound file"},
        {{"wav", FileType::regular, 10, ""}, "is not a supported sound file"},
        {{"Caf\xE9.wav", FileType::regular, 10, ""}, "\u201CCaf\uFFFD.wav\u201D was not imported: its name is not valid UTF-8"},
        {{"huge.wav", FileType::regular, limit + 1, ""}, "\u201Chuge.wav\u201D was not imported: it is larger than 64 MB."},
        // A folder is named as one even with a sound's extension; a big text file as the wrong type.
        {{"Kit.wav", FileType::folder, 10, ""}, "is a folder"},
        {{"big.txt", FileType::regular, limit + 1, ""}, "is not a supported sound file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.facts.name);
        const std::optional<std::string> refused = refusal(c.facts);
        if (!c.says) {
            EXPECT_EQ(refused, std::nullopt);
            continue;
        }
        // Must be fatal, because the next lines dereference the optional.
        ASSERT_TRUE(refused.has_value());
        EXPECT_THAT(*refused, HasSubstr(*c.says));
        // The message quotes the file name, so a name with a stray byte such as E9 has to be
        // repaired before it goes in.
        EXPECT_TRUE(isValidUtf8(*refused));
    }
    // Compared in full, unlike the refusals above, where a matching part is enough.
    EXPECT_EQ(remoteRefusal("https://example.com/a.wav"),
              "\u201Chttps://example.com/a.wav\u201D is not a file on this computer. Save a copy of it first, then "
              "add the copy.");
}

} // namespace
} // namespace tocka
