/*
 * Checks how text is pasted into other apps, with fake keys, a fake clipboard and a fake front-app
 * watcher. A paste saves the user's clipboard, puts the text there, posts the paste key of the app
 * in front and waits until the text has been fetched or a limit passes; then it gives the saved
 * formats back and runs the completion. For XTerm-like apps the text is typed instead. The tests
 * play the other side: fetchFromElsewhere stands for the app that pastes, copyFromElsewhere for a
 * copy made in another program.
 */
#include "app/keys/keyboard_support.h"

#include <linux/input-event-codes.h>

#include <ostream>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_front_app_watcher.h"
#include "platform/fake/fake_synthetic_keys.h"
#include "tests/app/event_loop.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {

// Sits outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup in
// the namespace of the type. Code 0 marks typed text, which has no key.
void PrintTo(const FakeSyntheticKeys::Post& p, std::ostream* os) {
    if (p.evdevCode == 0) {
        *os << "typed \"" << p.text.toStdString() << '"';
        return;
    }
    *os << "key " << p.evdevCode << " x" << p.count << (p.modifiers.ctrl ? " ctrl" : "") << (p.modifiers.alt ? " alt" : "")
        << (p.modifiers.shift ? " shift" : "") << (p.modifiers.super ? " super" : "");
}

namespace {

using Post = FakeSyntheticKeys::Post;

const ClipboardFormats kUsersCopy{{"text/html", "<b>mine</b>"}, {"text/plain;charset=utf-8", "mine"}};

// Both the pasted text and the restored copy carry this marker, with an empty value; a copy made
// by the user does not.
ClipboardFormats transient(ClipboardFormats formats) {
    formats.insert(KeyboardSupport::transientType, {});
    return formats;
}

class KeyboardSupportTest : public testing::Test {
protected:
    // Short delays; the limit far away unless a test brings it near.
    explicit KeyboardSupportTest(KeyboardSupportTiming timing = {50, 60'000})
        : support_({keys_, clipboard_, &apps_}, timing) {}

    void frontApp(const QString& id) { apps_.activate(AppInfo{id, id, {}, 1}); }
    // Pastes `text` over the user's copy; the paste's completion counts in `completions_`.
    void pasteOverUsersCopy(const QString& text, int leftArrows = 0) {
        clipboard_.copyFromElsewhere(kUsersCopy);
        ASSERT_TRUE(support_.paste(text, leftArrows, [this] { ++completions_; }));
    }
    // Counts all completions since the fixture was made, so a test with several pastes must pass
    // the total it expects, such as 2 for two pastes.
    bool completed(int count = 1) {
        return processEventsUntil([&] { return completions_ >= count; }, 10'000);
    }
    QByteArray clipboardText() const { return clipboard_.formats().value("text/plain;charset=utf-8"); }

    FakeSyntheticKeys keys_;
    FakeClipboard clipboard_;
    FakeFrontAppWatcher apps_;
    // Comes after the fakes because it works on them: they are built before it and destroyed after
    // it.
    KeyboardSupport support_;
    int completions_ = 0;
};

TEST_F(KeyboardSupportTest, PostKeyPostsMacKeysAsLinuxKeysAndNothingForNoCountOrAnUnknownKey) {
    struct Case {
        std::uint16_t mac;
        KeyModifiers modifiers;
        int count;
        std::vector<Post> posted;
    };
    // 123 is Left Arrow, a known key, so the rows with counts 0 and -2 post nothing because of the
    // count alone. The row with 0x7f has a good count and fails on the key.
    const Case cases[] = {
        {51, {}, 3, {{KEY_BACKSPACE, {}, 3, {}}}},
        {9, {.ctrl = true}, 1, {{KEY_V, {.ctrl = true}, 1, {}}}},
        {123, {}, 0, {}},
        {123, {}, -2, {}},
        {0x7f, {}, 1, {}}, // no key has this code
    };
    for (const Case& c : cases) {
        keys_.clearPosts();
        support_.postKey(c.mac, c.modifiers, c.count);
        EXPECT_EQ(keys_.posts(), c.posted) << "mac key " << c.mac;
    }
}

TEST_F(KeyboardSupportTest, KeyCodeForCharacterIsTheFirstKeyWithAMacCode) {
    // Dvorak puts "v" where US has "."; evdev 250 has no Mac key, so the next key counts.
    keys_.setKeymap({{"a", {KEY_A}}, {"v", {KEY_DOT}}, {"q", {250, KEY_X}}});
    struct Case {
        const char* character;
        std::optional<std::uint16_t> mac;
    };
    // Mac code 0 is a real key, the "a", so absence needs an empty optional. "V" finds nothing
    // because the keymap lists only the small letter and the lookup does not fold case.
    const Case cases[] = {{"a", 0}, {"v", 47}, {"q", 7}, {"V", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(support_.keyCodeForCharacter(c.character), c.mac) << c.character;
}

// The paste key of the app in front; Left Arrow once the app has fetched the text (it inserts
// the text when the answer arrives, so an arrow sent with the keys would move the caret first).
TEST_F(KeyboardSupportTest, PastesWithTheKeyOfTheAppInFront) {
    struct Case {
        QString app; // empty: no app in front
        QMap<QString, QList<int>> keymap;
        int leftArrows;
        std::vector<Post> posted;       // with the keys
        std::vector<Post> afterFetch;   // once the text was fetched
    };
    // In the second row "v" sits on the key for ".", so that key gets Ctrl, and two Left Arrows
    // wait for the fetch. XTerm gets typed text, so its arrow can follow at once.
    const Case cases[] = {
        {"", {}, 0, {{KEY_V, {.ctrl = true}, 1, {}}}, {}},
        {"org.mozilla.firefox", {{"v", {KEY_DOT}}}, 2, {{KEY_DOT, {.ctrl = true}, 1, {}}}, {{KEY_LEFT, {}, 2, {}}}},
        {"org.gnome.Terminal", {}, 0, {{KEY_V, {.ctrl = true, .shift = true}, 1, {}}}, {}},
        {"XTerm", {}, 1, {{0, {}, 0, "snippet"}, {KEY_LEFT, {}, 1, {}}}, {}},
    };
    for (const Case& c : cases) {
        keys_.clearPosts();
        keys_.setKeymap(c.keymap);
        if (c.app.isEmpty()) apps_.activate(std::nullopt);
        else frontApp(c.app);
        ASSERT_TRUE(support_.paste("snippet", c.leftArrows, [this] { ++completions_; })) << c.app.toStdString();
        EXPECT_EQ(keys_.posts(), c.posted) << c.app.toStdString();
        clipboard_.fetchFromElsewhere();
        std::vector<Post> all = c.posted;
        all.insert(all.end(), c.afterFetch.begin(), c.afterFetch.end());
        EXPECT_EQ(keys_.posts(), all) << c.app.toStdString();
        // The counter is not reset between rows, so each round waits for one more than before.
        ASSERT_TRUE(completed(completions_ + 1));
        EXPECT_EQ(keys_.posts(), all) << c.app.toStdString() << ": keys after the paste";
    }
}

TEST_F(KeyboardSupportTest, RestoresEveryFormatOnlyOnceThePastedTextWasFetched) {
    pasteOverUsersCopy("snippet");
    EXPECT_EQ(clipboard_.formats(), transient({{"text/plain;charset=utf-8", "snippet"}}));
    // Long past the delay, nothing has fetched the text yet: it stays.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(completions_, 0);
    EXPECT_EQ(clipboardText(), "snippet");

    clipboard_.fetchFromElsewhere();
    ASSERT_TRUE(completed());
    EXPECT_EQ(clipboard_.formats(), transient(kUsersCopy));
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(completions_, 1);
}

TEST_F(KeyboardSupportTest, PasteKeysWaitForAHeldKeyToBeReleasedAtMostTheWaitLimit) {
    // The hot key that asked for the paste is still down: its grab would take the keys.
    keys_.setKeyHeld(true);
    pasteOverUsersCopy("snippet");
    processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(keys_.posts().empty());
    keys_.setKeyHeld(false);
    ASSERT_TRUE(processEventsUntil([&] { return !keys_.posts().empty(); }, 10'000));
    EXPECT_EQ(keys_.posts(), (std::vector<Post>{{KEY_V, {.ctrl = true}, 1, {}}}));
    clipboard_.fetchFromElsewhere();
    ASSERT_TRUE(completed());

    // A key that stays down does not hold the paste back for ever.
    keys_.clearPosts();
    keys_.setKeyHeld(true);
    QElapsedTimer waited;
    waited.start();
    pasteOverUsersCopy("snippet");
    ASSERT_TRUE(processEventsUntil([&] { return !keys_.posts().empty(); }, 20'000));
    EXPECT_GE(waited.elapsed(), KeyboardSupport::kKeyReleaseWaitMs);
}

class KeyboardSupportLimitTest : public KeyboardSupportTest {
protected:
    // A limit of 400 ms replaces the far-away one. It is still well above the 50 ms delay, so a
    // restore that came right after the delay would be noticed.
    KeyboardSupportLimitTest() : KeyboardSupportTest({50, 400}) {}
};

TEST_F(KeyboardSupportLimitTest, RestoresAtTheLimitWhenNothingFetches) {
    QElapsedTimer clock;
    clock.start();
    pasteOverUsersCopy("snippet");
    ASSERT_TRUE(completed());
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_EQ(clipboard_.formats(), transient(kUsersCopy));
}

TEST_F(KeyboardSupportTest, ACopyMadeMeanwhileStaysAndTheCompletionStillRuns) {
    pasteOverUsersCopy("snippet");
    // Unlike a restored copy this one has no marker, so the final comparison also shows that it
    // was not rewritten.
    const ClipboardFormats newer{{"text/plain;charset=utf-8", "copied meanwhile"}};
    clipboard_.copyFromElsewhere(newer);
    clipboard_.fetchFromElsewhere();
    ASSERT_TRUE(completed());
    EXPECT_EQ(clipboard_.formats(), newer);
}

TEST_F(KeyboardSupportTest, AnEmptyClipboardIsEmptyAgainAfterThePaste) {
    ASSERT_TRUE(support_.paste("snippet", 0, [this] { ++completions_; }));
    clipboard_.fetchFromElsewhere();
    ASSERT_TRUE(completed());
    EXPECT_TRUE(clipboard_.formats().isEmpty());
    // The last write is an empty one: the clipboard is cleared, without the marker that a restored
    // copy carries.
    EXPECT_TRUE(clipboard_.writes().back().isEmpty());
}

TEST_F(KeyboardSupportTest, SavesTheReadableFormatsAndRefusesToPasteOverWhatCannotBeSavedWhole) {
    clipboard_.copyFromElsewhere({{"text/plain", "a"}, {"image/png", "png"}, {"x-special", "?"}});
    // Two kinds of failure are told apart. A format that is reported unreadable is left out and
    // the save still counts as complete, but one that gets no answer makes it incomplete, and then
    // paste refuses before it writes or posts.
    clipboard_.setUnreadable({"x-special"});
    EXPECT_EQ(support_.savePasteboard(), (SavedPasteboard{{{"text/plain", "a"}, {"image/png", "png"}}, true}));

    clipboard_.setUnanswered({"image/png"});
    EXPECT_FALSE(support_.savePasteboard().complete);
    EXPECT_FALSE(support_.paste("snippet"));
    EXPECT_TRUE(clipboard_.writes().empty());
    EXPECT_TRUE(keys_.posts().empty());
}

TEST_F(KeyboardSupportTest, NothingHappensWhenKeysCannotBePostedOrTheClipboardCannotBeTaken) {
    clipboard_.copyFromElsewhere(kUsersCopy);
    keys_.setAvailability(Availability::no("No XTEST."));
    EXPECT_FALSE(support_.paste("snippet"));
    // Keys work again from here, so the second refusal comes from the clipboard alone.
    keys_.setAvailability(Availability::yes());
    clipboard_.setRefusesWrites(true);
    EXPECT_FALSE(support_.paste("snippet"));
    EXPECT_TRUE(keys_.posts().empty());
    EXPECT_EQ(clipboard_.formats(), kUsersCopy);
}

TEST_F(KeyboardSupportTest, BackToBackPastesGiveTheUsersCopyBackNotTheFirstPaste) {
    pasteOverUsersCopy("first");
    // Begins while the first text is still on the clipboard. Saving that as the user's copy would
    // bring "first" back at the end, so the copy saved earlier has to be kept.
    ASSERT_TRUE(support_.paste("second", 0, [this] { ++completions_; }));
    EXPECT_EQ(clipboardText(), "second");
    clipboard_.fetchFromElsewhere();
    ASSERT_TRUE(completed(2));
    EXPECT_EQ(clipboard_.formats(), transient(kUsersCopy));
}

TEST_F(KeyboardSupportTest, TextForATerminalWithoutPasteKeyIsTypedAndTheClipboardComesBackAtOnce) {
    frontApp("debian-xterm");
    // A character that cannot be typed is left out; the rest, line break included, still goes to
    // the terminal.
    keys_.setUntypable("€");
    pasteOverUsersCopy("line 1\nprice: 5€", 0);
    EXPECT_EQ(keys_.posts(), (std::vector<Post>{{0, {}, 0, "line 1\nprice: 5"}}));
    ASSERT_TRUE(completed()); // without a fetch
    EXPECT_EQ(clipboard_.formats(), transient(kUsersCopy));
}

} // namespace
} // namespace tocka
