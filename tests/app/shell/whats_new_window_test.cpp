/*
 * Builds WhatsNewView from hand-made changelog entries and reads its labels back by object name.
 * One test opens the view through WindowManager, to see its button close the window that holds it.
 * The last two feed readChangelog files from a temporary directory and the changelog in the share
 * directory. In the tests that build a view directly, the WindowManager is declared first, so it
 * outlives the view that was given it.
 */
#include "app/shell/whats_new_window.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/shell/window_registry.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

// Collects texts in the order of the view's object tree, so the lists the tests expect also pin
// the order in which the rows were put in.
QStringList labelTexts(const QWidget& view, const QString& name) {
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>(name)) texts << label->text();
    return texts;
}

ChangelogEntry entry(std::string version, std::string title, std::vector<std::string> notes) {
    return ChangelogEntry{std::move(version), "2026-12-16", std::move(title), std::move(notes)};
}

TEST(WhatsNewViewTest, ShowsEntriesInTheGivenOrderWithTheirNotes) {
    WindowManager windows;
    const WhatsNewView view({entry("1.5", "Five", {"one", "two"}), entry("1.4", "Four", {})}, windows, "1.5.0");
    EXPECT_EQ(labelTexts(view, "entryTitle"), (QStringList{"Five", "Four"}));
    EXPECT_EQ(labelTexts(view, "entryStamp"), (QStringList{"1.5 · 2026-12-16", "1.4 · 2026-12-16"}));
    // The entry without notes shows only its title row.
    EXPECT_EQ(labelTexts(view, "entryNote"), (QStringList{"one", "two"}));
    EXPECT_EQ(labelTexts(view, "versionLine"), QStringList{"You are on tocka 1.5.0."});
}

TEST(WhatsNewViewTest, ChangelogTextIsShownLiterally) {
    WindowManager windows;
    const WhatsNewView view({entry("2.0 <br>", "A & B <i>c</i>", {"<b>x</b> & y", "&Quit"})}, windows, "<b>1</b>");
    EXPECT_EQ(labelTexts(view, "entryTitle"), QStringList{"A & B <i>c</i>"});
    EXPECT_EQ(labelTexts(view, "entryNote"), (QStringList{"<b>x</b> & y", "&Quit"}));
    EXPECT_EQ(labelTexts(view, "versionLine"), QStringList{"You are on tocka <b>1</b>."});
    // text() returns the raw string whatever the format, so the comparisons above would pass even
    // if the markup were rendered. The format check is what proves that "<b>x</b>" appears with
    // its tags.
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST(WhatsNewViewTest, DoneClosesTheWhatsNewWindow) {
    WindowManager windows;
    QWidget* window = windows.show(WhatsNewView::kWindowID, WhatsNewView::windowTitle(),
                                   QSize(WhatsNewView::kWidth, WhatsNewView::kHeight), false, [&windows] {
                                       return new WhatsNewView({entry("1.0", "One", {"n"})}, windows, "1.0");
                                   });
    auto* done = window->findChild<QPushButton*>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Done"));
    EXPECT_TRUE(done->isDefault());
    // click() runs the button's handlers before it returns and no events are processed afterwards,
    // so the manager has to forget the window during the click itself.
    done->click();
    EXPECT_EQ(windows.window(WhatsNewView::kWindowID), nullptr);
}

TEST(WhatsNewViewTest, ChangelogReadsWholeOrNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name serves as trace and file name, and entries is the expected count. The second case
    // has one good element before the bad one and still expects 0, not 1, while the unknown key
    // "extra" in the valid case costs nothing.
    const struct {
        const char* name;
        const char* content; // null: no file
        size_t entries;
    } cases[] = {
        {"valid", R"([{"version":"1.1","date":"d","title":"t","notes":[]},
                      {"version":"1.0","date":"d","title":"t","notes":["a"],"extra":1}])", 2},
        {"an element without date", R"([{"version":"1.1","date":"d","title":"t","notes":[]},
                                       {"version":"1.0","title":"t","notes":["a"]}])", 0},
        {"notes not strings", R"([{"version":"1.0","date":"d","title":"t","notes":[1]}])", 0},
        {"not an array", R"({"version":"1.0","date":"d","title":"t","notes":[]})", 0},
        {"not JSON", "[{", 0},
        {"missing", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".json");
        if (c.content) {
            // The file is closed at the end of this block, so its content is on disk before
            // readChangelog opens the same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        EXPECT_EQ(WhatsNewView::readChangelog(path).size(), c.entries);
    }
}

TEST(WhatsNewViewTest, ShippedChangelogDecodes) {
    // The directory macro is a string literal joined to the file name at compile time. One bad
    // element empties the whole result, so a non-empty list means that the file decoded entirely.
    const auto entries = WhatsNewView::readChangelog(QStringLiteral(TOCKA_TEST_SHARE_DIR "/Changelog.json"));
    EXPECT_FALSE(entries.empty());
}

} // namespace
} // namespace tocka
