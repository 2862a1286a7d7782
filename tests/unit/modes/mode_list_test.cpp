/*
 * Checks how edited built-in modes and custom modes merge into the one list that is shown, and
 * what gets reported about modes left out. The tests pass an edited and a custom list to
 * ModeList::allModes, then look at the resulting modes, the hidden ids and the log message built
 * from those ids. Built-ins come first in a fixed order, so a built-in wins over a custom mode
 * with the same id.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/modes/mode_list.h"
#include "tests/unit/modes/mode_test_support.h"

namespace tocka {
namespace {

// Joins id and name so that one comparison covers the order, the ids and which copy was taken:
// "focus/Deep work" and "focus/Second copy" share an id but differ here.
std::vector<std::string> idsAndNames(const std::vector<FocusMode>& modes) {
    std::vector<std::string> out;
    for (const FocusMode& mode : modes) out.push_back(mode.id + "/" + mode.name);
    return out;
}

FocusMode named(const char* id, const char* name) { return FocusMode(id, name, "star"); }

TEST(ModeList, BuiltInsTakeTheirFirstEditedCopyThenCustomModesInOrder) {
    // "custom-0000beef" is in the edited list but names no built-in, so it is dropped without an
    // entry in hiddenIDs. Reporting is for custom modes that lose their id to another mode.
    const std::vector<FocusMode> edited{named("focus", "Deep work"), named("focus", "Second copy"),
                                        named("custom-0000beef", "Stray copy"), named("record", "Stream")};
    const std::vector<FocusMode> custom{named("custom-0a1b2c3d", "Late night"), named("custom-99999999", "Podcast")};
    const ModeList::Shown shown = ModeList::allModes(edited, custom);
    EXPECT_EQ(idsAndNames(shown.modes),
              (std::vector<std::string>{"record/Stream", "code/Code", "focus/Deep work", "call/Call", "quiet/Quiet",
                                        "custom-0a1b2c3d/Late night", "custom-99999999/Podcast"}));
    EXPECT_TRUE(shown.hiddenIDs.empty());
    EXPECT_EQ(shown.hiddenLogMessage(), "");
}

TEST(ModeList, CustomModesWithATakenIdAreShownOnceAndReported) {
    const std::vector<FocusMode> custom{
        named("custom-0a1b2c3d", "First"), named("code", "My code"),         named("custom-0a1b2c3d", "Second"),
        named("custom-12345678", "Other"), named("custom-0a1b2c3d", "Third"), named("quiet", "Hush"),
    };
    const ModeList::Shown shown = ModeList::allModes({}, custom);
    EXPECT_EQ(idsAndNames(shown.modes),
              (std::vector<std::string>{"record/Record", "code/Code", "focus/Focus", "call/Call", "quiet/Quiet",
                                        "custom-0a1b2c3d/First", "custom-12345678/Other"}));
    // Hidden ids keep the order of the custom list, with one entry per dropped mode, so the second
    // and third copies of "custom-0a1b2c3d" give two entries.
    EXPECT_EQ(shown.hiddenIDs, (std::vector<std::string>{"code", "custom-0a1b2c3d", "custom-0a1b2c3d", "quiet"}));
    EXPECT_EQ(shown.hiddenLogMessage(),
              "modes: 4 custom modes are not shown because another mode has the same id: "
              "\"code\", \"custom-0a1b2c3d\", \"custom-0a1b2c3d\", \"quiet\"");

    EXPECT_EQ(ModeList::firstWithID(shown.modes, "custom-0a1b2c3d")->name, "First");
    EXPECT_EQ(ModeList::firstWithID(shown.modes, "code")->name, "Code");
    EXPECT_EQ(ModeList::firstWithID(shown.modes, "custom-ffffffff"), nullptr);
}

TEST(ModeList, TheLogLineStaysOneBoundedLineWhateverTheIds) {
    std::vector<FocusMode> custom{named("custom-1", "A")};
    custom.push_back(named("custom-1", "B"));
    custom.push_back(named("record\n\"tocka: forged\"", "C"));
    custom.push_back(named("record\n\"tocka: forged\"", "D"));
    custom.push_back(FocusMode("code", "E", "star"));
    custom.push_back(FocusMode(std::string(1000, 'x'), "F", "star"));
    custom.push_back(FocusMode(std::string(1000, 'x'), "G", "star"));
    for (int i = 0; i < 20; ++i) custom.push_back(named("quiet", "H"));

    const ModeList::Shown shown = ModeList::allModes({}, custom);
    // Four modes from the first group are dropped (B, D, E and G), and all 20 "quiet" modes lose
    // to the built-in, which makes 24.
    ASSERT_EQ(shown.hiddenIDs.size(), 24u);
    const std::string message = shown.hiddenLogMessage();
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    // Eight ids are listed and the rest are counted: 24 - 8 = 16. The id of 1000 characters is cut
    // to 64.
    EXPECT_EQ(message,
              "modes: 24 custom modes are not shown because another mode has the same id: "
              "\"custom-1\", \"record\\n\\\"tocka: forged\\\"\", \"code\", \"" + std::string(64, 'x') +
                  "\", \"quiet\", \"quiet\", \"quiet\", \"quiet\" and 16 more");

    const ModeList::Shown one = ModeList::allModes({}, std::vector<FocusMode>{named("call", "X")});
    EXPECT_EQ(one.hiddenLogMessage(),
              "modes: 1 custom mode is not shown because another mode has the same id: \"call\"");
}

} // namespace
} // namespace tocka
