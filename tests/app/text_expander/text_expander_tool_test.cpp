/*
 * Drives the text expander through simulated typing and checks what comes out: key posts,
 * clipboard writes and stored settings. An expansion has a fixed order that the tests follow:
 * typing makes the match, Backspace removes the abbreviation, Ctrl+V pastes text placed on the
 * clipboard, the app in front fetches it, and the earlier clipboard contents return. Key posts
 * pile up in the shared fake, so a test clears them before it waits for another expansion. The
 * later tests work through the settings box and real files to cover storing, import and export.
 */
#include "app/tools/text_expander/text_expander_tool.h"

#include <linux/input-event-codes.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <QAction>

#include <gtest/gtest.h>

#include "core/text_expander/snippet_file.h"
#include "tests/app/qt_test_printers.h"
#include "tests/app/text_expander/text_expander_rig.h"

namespace fs = std::filesystem;

namespace tocka {

// Declared in the namespace that encloses the fake, because GoogleTest finds PrintTo by
// argument-dependent lookup. In the unnamed namespace below it would not be found for this type.
void PrintTo(const FakeSyntheticKeys::Post& p, std::ostream* os);

namespace {

using Post = FakeSyntheticKeys::Post;
using testing::snippet;
using testing::kDeadlineMs;

// Two formats, so a restore that brought back only the plain text would fail the comparison.
const ClipboardFormats kUsersCopy{{"text/html", "<b>mine</b>"}, {"text/plain;charset=utf-8", "mine"}};

class TextExpanderToolTest : public testing::TextExpanderRig {
protected:
    // Waits for the paste key, lets the app in front fetch the text, then waits for the end.
    void pasteFetchedAndFinished() {
        // Two posts mean Backspace and then Ctrl+V. Posts left from an earlier expansion would
        // satisfy this at once, before the new paste key, so callers clear them first.
        ASSERT_TRUE(processEventsUntil([this] { return keys.posts().size() >= 2; }, kDeadlineMs)) << "no paste";
        clipboard.fetchFromElsewhere();
        ASSERT_TRUE(expansionFinished());
    }
};

TEST_F(TextExpanderToolTest, AbbreviationIsDeletedPastedAndTheClipboardComesBack) {
    startWith(true, {snippet(";sig", "Best regards,\nAnna"), snippet(";x", "unused")});
    ASSERT_TRUE(tool->subscribed());
    clipboard.copyFromElsewhere(kUsersCopy);

    // The "hi " in front shows that an abbreviation may follow other text. Only the four
    // characters of ";sig" are deleted, hence the count of 4 below.
    type(QStringLiteral("hi ;sig"));
    EXPECT_TRUE(tool->expanding());
    // Typing during the expansion reaches nothing.
    type(QStringLiteral(";x"));
    pasteFetchedAndFinished();

    const std::vector<Post> expected{{KEY_BACKSPACE, {}, 4, {}}, {KEY_V, {.ctrl = true}, 1, {}}};
    EXPECT_EQ(keys.posts(), expected);
    // Stops the test here if nothing was written, since front() on an empty list is undefined.
    ASSERT_FALSE(clipboard.writes().empty());
    const ClipboardFormats pasted{{"text/plain;charset=utf-8", "Best regards,\nAnna"},
                                  {Clipboard::kTransientType, QByteArray()}};
    EXPECT_EQ(clipboard.writes().front(), pasted);
    // The restored contents are the user's two formats plus the transient marker, so the restore
    // is marked in the same way as the paste.
    ClipboardFormats restored = kUsersCopy;
    restored.insert(Clipboard::kTransientType, QByteArray());
    EXPECT_EQ(clipboard.formats(), restored);

    // Afterwards the next abbreviation expands again, from an empty buffer.
    keys.clearPosts();
    type(QStringLiteral(";x"));
    pasteFetchedAndFinished();
    EXPECT_EQ(keys.posts().front(), (Post{KEY_BACKSPACE, {}, 2, {}}));
}

TEST_F(TextExpanderToolTest, PlaceholdersFillTheTextAndCursorPutsTheCaretBack) {
    // The third abbreviation has spaces around it and a non-ASCII letter. It is matched without
    // the spaces, as the last part of this test shows.
    startWith(true, {snippet(";d", "Dear {cursor},\n"), snippet(";t", "{date}: {clipboard}"),
                     snippet("  ;é  ", "{cursor}x")});

    type(QStringLiteral(";d"));
    pasteFetchedAndFinished();
    // One Left Arrow for the comma, one for the line break.
    EXPECT_EQ(keys.posts(), (std::vector<Post>{{KEY_BACKSPACE, {}, 2, {}}, {KEY_V, {.ctrl = true}, 1, {}},
                                               {KEY_LEFT, {}, 2, {}}}));
    // {cursor} leaves no trace in the pasted text. It only sets the number of Left Arrows: the
    // caret lands at the end, and ",\n" is two characters after the marker.
    EXPECT_EQ(clipboard.writes().front().value(KeyboardSupport::kTextType), QByteArray("Dear ,\n"));

    // A clipboard holding a placeholder is pasted as it is.
    clipboard.copyFromElsewhere({{"text/plain;charset=utf-8", "{cursor}"}});
    // Taken after the user's copy, so this index is the first write of the coming expansion, which
    // is the pasted text. What follows it is the restore.
    const std::size_t before = clipboard.writes().size();
    keys.clearPosts();
    type(QStringLiteral(";t"));
    pasteFetchedAndFinished();
    // {clipboard} is filled with the literal "{cursor}", which is not expanded a second time. The
    // date is a literal too, so it holds only while the rig gives the tool that fixed day.
    EXPECT_EQ(clipboard.writes().at(before).value(KeyboardSupport::kTextType), QByteArray("Nov 14, 2023: {cursor}"));
    EXPECT_EQ(keys.posts().size(), 2u) << "no Left Arrow";

    // The trimmed abbreviation counts characters, not bytes.
    keys.clearPosts();
    // ";é" is two characters but three bytes in UTF-8, so counting bytes would delete one
    // character too many. The single Left Arrow steps over the "x" after {cursor}.
    type(QString::fromUtf8(";é"));
    pasteFetchedAndFinished();
    EXPECT_EQ(keys.posts(), (std::vector<Post>{{KEY_BACKSPACE, {}, 2, {}}, {KEY_V, {.ctrl = true}, 1, {}},
                                               {KEY_LEFT, {}, 1, {}}}));
}

TEST_F(TextExpanderToolTest, OnlyPlainTypingCompletesAnAbbreviation) {
    startWith(true, {snippet(";addr", "Main Street 1")});
    struct Case {
        const char* name;
        std::function<void()> typing;
        bool expands;
    };
    // The inner lambda keeps only the pointer, which is enough because string literals live as
    // long as the program.
    auto typed = [this](const char* text) { return [this, text] { type(QString::fromUtf8(text)); }; };
    // Backspace edits the remembered text: ";adx" becomes ";ad", and "dr" completes ";addr". Left
    // Arrow and the dead key both arrive without characters, yet only the arrow breaks the match,
    // because it moves the caret and the key code tells them apart.
    const std::vector<Case> cases{
        {"typed straight", typed(";addr"), true},
        {"a typo corrected with Backspace", [&] { type(";adx"); press(KEY_BACKSPACE, "\b"); type("dr"); }, true},
        {"Shift on the last letter", [&] { type(";add"); type("r", {.shift = true}); }, true},
        {"Left Arrow in between", [&] { type(";ad"); press(KEY_LEFT); type("dr"); }, false},
        {"Return in between", [&] { type(";ad"); press(KEY_ENTER, "\r"); type("dr"); }, false},
        {"Escape in between", [&] { type(";ad"); press(KEY_ESC, "\x1b"); type("dr"); }, false},
        {"a click in between", [&] { type(";ad"); click(); type("dr"); }, false},
        {"an app switch in between",
         [&] {
             // Three of the five characters go to the first app and two to the next. Expanding
             // here would send five Backspaces to an app that received only "dr".
             type(";ad");
             apps.activate(AppInfo{"org.gnome.gedit", "Text Editor", {}, 7});
             type("dr");
         },
         false},
        {"Ctrl on the last letter", [&] { type(";add"); type("r", {.ctrl = true}); }, false},
        {"Alt on the last letter", [&] { type(";add"); type("r", {.alt = true}); }, false},
        {"Super on the last letter", [&] { type(";add"); type("r", {.super = true}); }, false},
        {"a control character typed", [&] { type(";ad"); type(QString(QChar(0x7f))); type("dr"); }, false},
        {"a dead key (no characters) in between", [&] { type(";ad"); press(KEY_APOSTROPHE); type("dr"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one tool and one list of posts. Without this, the wait for two posts would
        // end on those of the previous case.
        keys.clearPosts();
        c.typing();
        // The match is decided on the tap's thread, before the typing returns.
        EXPECT_EQ(tool->expanding(), c.expands);
        if (c.expands) pasteFetchedAndFinished();
        press(KEY_ENTER, "\r"); // a clean start for the next case
    }
}

TEST_F(TextExpanderToolTest, NothingIsDeletedOrPastedInPasswordFieldsOrWithoutKeyPosting) {
    startWith(true, {snippet(";sig", "Best regards")});
    clipboard.copyFromElsewhere(kUsersCopy);
    // Counted after the user's copy, so the equality at the end means that the tool itself wrote
    // nothing in any of the three attempts.
    const std::size_t writes = clipboard.writes().size();

    // The key tap reports nothing while a password field has the focus.
    events.setSecureInputActive(true);
    type(";sig");
    EXPECT_FALSE(tool->expanding());
    events.setSecureInputActive(false);

    // Without XTest the match is dropped when it would expand: the abbreviation stays as typed.
    keys.setAvailability(Availability::no("The X server does not offer XTest."));
    type(";sig");
    EXPECT_TRUE(expansionFinished());
    // A password field focused between the match and the expansion stops it too.
    keys.setAvailability(Availability::yes());
    // The order matters: the match has to be made before the password field takes the focus. With
    // the two lines swapped, the typing would never reach the tool and the later check would go
    // untested.
    type(";sig");
    events.setSecureInputActive(true);
    EXPECT_TRUE(expansionFinished());

    EXPECT_TRUE(keys.posts().empty());
    EXPECT_EQ(clipboard.writes().size(), writes);
    EXPECT_EQ(clipboard.formats(), kUsersCopy);
}

TEST_F(TextExpanderToolTest, ListensOnlyWhileOnWithAUsableSnippet) {
    struct Case {
        const char* name;
        bool enabled;
        std::vector<Snippet> snippets;
        bool listens;
    };
    // A snippet is unusable when its abbreviation is blank or its text is empty. One usable
    // snippet among unusable ones is enough to listen.
    const Case cases[] = {
        {"off", false, {snippet(";a", "A")}, false},
        {"on without snippets", true, {}, false},
        {"on with only unusable snippets", true, {snippet("  ", "A"), snippet(";b", "")}, false},
        {"on with a usable one", true, {snippet(";b", ""), snippet(";a", "A")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startWith(c.enabled, c.snippets);
        EXPECT_EQ(tool->subscribed(), c.listens);
        EXPECT_EQ(tap.hasHandlers(), c.listens);
        EXPECT_EQ(events.running(), c.listens);
    }

    // Turned off while another keyboard tool keeps the tap: the tap goes on for it.
    tap.addHandler("keyboard-sounds", [](const KeyboardTap::Event&) {});
    startWith(false, {snippet(";a", "A")});
    EXPECT_FALSE(tool->subscribed());
    EXPECT_TRUE(events.running());

    // The menu item shows the switch and flips it.
    QList<QAction*> items = tool->menuItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Text Expander"));
    EXPECT_FALSE(items[0]->isChecked());
    items[0]->trigger();
    EXPECT_TRUE(tool->settings.value().enabled);
    // The caller owns the actions that menuItems() returns, so the test deletes them.
    qDeleteAll(items);
}

TEST_F(TextExpanderToolTest, SettingsAreStoredAndReadBackByTheNextLaunch) {
    tool = makeTool();
    tool->addSnippet();
    tool->addSnippet();
    // A copy of the id, because the changes below edit the list it comes from.
    const std::string first = tool->settings.value().snippets[0].id;
    tool->settings.update([](TextExpanderSettings& s) {
        s.enabled = true;
        s.snippets[1].abbreviation = " ;sig ";
        s.snippets[1].text = "Best\n\"regards\" 👋 Ünal";
    });
    tool->deleteSnippet(first);
    const TextExpanderSettings saved = tool->settings.value();
    ASSERT_EQ(saved.snippets.size(), 1u);
    EXPECT_TRUE(defaults->getData("tool.text-expander").has_value());

    // The first tool is destroyed before the second is made. A plain assignment would build the
    // new tool while the old one still existed, which is not what a new launch looks like.
    tool.reset();
    tool = makeTool();
    EXPECT_EQ(tool->settings.value(), saved);
}

TEST_F(TextExpanderToolTest, ImportMergesGoodFilesAndLeavesSnippetsAloneOnBadOnes) {
    tool = makeTool();
    const Snippet sig = snippet(" ;sig ", "old");
    tool->settings.setValue({true, {sig, snippet(";blank", "")}});
    // The unnamed stream closes at the end of its statement, so the bytes are in the file before
    // the path is returned.
    auto write = [&](const char* name, const std::string& bytes) {
        const fs::path path = root() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return QString::fromStdString(path.string());
    };

    const TextExpanderSettings before = tool->settings.value();
    // One entry without a text rejects its whole file, even though ";a" before it is complete. The
    // big file is a well-formed empty list, two bytes over the limit because of its brackets.
    const std::vector<QString> bad{
        write("bad.json", "{not json"),
        write("no-text.json", R"([{"abbreviation":";a","text":"A"},{"abbreviation":";b"}])"),
        write("big.json", "[" + std::string(SnippetFile::kMaxFileBytes, ' ') + "]"),
        QString::fromStdString((root() / "missing.json").string()),
        QString::fromStdString(root().string()), // a folder
    };
    for (const QString& path : bad) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(tool->importSnippetsFrom(path), SnippetFile::importFailure());
        EXPECT_EQ(tool->settings.value(), before);
    }

    const QString good = write("good.json", R"([{"abbreviation":";sig","text":"new"},{"abbreviation":";a","text":"A"},
                                                {"abbreviation":";blank","text":"filled"}])");
    EXPECT_EQ(tool->importSnippetsFrom(good), std::nullopt);
    const std::vector<Snippet> merged = tool->settings.value().snippets;
    ASSERT_EQ(merged.size(), 3u);
    // Matching ignores the spaces around the stored abbreviation. A match replaces the text only:
    // the id, the spaces and the place in the list stay. Unmatched entries go to the end, so ";a"
    // comes third although the file has it second.
    EXPECT_EQ(merged[0], (Snippet{sig.id, " ;sig ", "new"}));
    EXPECT_EQ(merged[1].text, "filled");
    EXPECT_EQ(merged[2].abbreviation, ";a");
}

TEST_F(TextExpanderToolTest, ExportWritesTheUsableSnippetsAndSaysWhyAWriteFailed) {
    tool = makeTool();
    // Three snippets go in and two come out, as the one without an abbreviation is skipped. The
    // tool is off, which does not prevent an export.
    tool->settings.setValue({false, {snippet(";a", "A / \"é\"\n"), snippet("", "orphan"), snippet(";b", "B")}});
    const fs::path file = root() / "out.json";
    ASSERT_EQ(tool->exportSnippetsTo(QString::fromStdString(file.string())), std::nullopt);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    auto parsed = SnippetFile::parse(bytes);
    const auto* read = std::get_if<std::vector<Snippet>>(&parsed);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].text, "A / \"é\"\n");

    // Importing it back into the same list changes nothing.
    const TextExpanderSettings before = tool->settings.value();
    EXPECT_EQ(tool->importSnippetsFrom(QString::fromStdString(file.string())), std::nullopt);
    EXPECT_EQ(tool->settings.value(), before);

    // A planted link is never followed.
    const fs::path link = root() / "link.json";
    // The link points to a file that does not exist. An export that followed it would create that
    // file, which the last check would notice.
    fs::create_symlink(root() / "elsewhere.json", link);
    const std::optional<SnippetFile::Alert> alert = tool->exportSnippetsTo(QString::fromStdString(link.string()));
    ASSERT_TRUE(alert.has_value());
    EXPECT_EQ(alert->message, "Couldn't export snippets");
    EXPECT_FALSE(alert->informativeText.empty());
    EXPECT_FALSE(fs::exists(root() / "elsewhere.json"));
}

} // namespace
} // namespace tocka
