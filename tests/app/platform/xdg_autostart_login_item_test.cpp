/*
 * Checks the login item that starts the program by way of a desktop entry in the autostart folder.
 * The text of the entry is tested without the item's own file handling: a table of awkward program
 * paths goes through the quoting, and launcherArgs(), a separate decoder, must get each path back.
 * The file handling is tested in temporary folders, where a Rig holds the item and the path it
 * should write to, and covers switching on and off as well as refusing whatever is not an entry of
 * ours. The last test covers the fake that stands in for the login item elsewhere.
 */
#include "platform/linux/xdg_autostart_login_item.h"

#include <filesystem>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/fake/fake_login_item.h"
#include "platform/linux/desktop_entries.h"
#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

namespace fs = std::filesystem;
using tocka::testing::readFile;
using tocka::testing::TempDir;
using tocka::testing::writeFile;
using ::testing::HasSubstr;

// Undoes a desktop entry's string-value escapes, then the Exec quoting, as a launcher does:
// the arguments of `value`, with "%%" read as "%".
QStringList launcherArgs(const QString& value) {
    // The two layers are undone in the reverse order of writing, string escapes first. For example
    // "/opt/\\$HOME/tocka" in the file becomes "/opt/\$HOME/tocka" here, and the second pass turns
    // that into /opt/$HOME/tocka. A backslash at the very end has nothing to escape and is kept.
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text.append(value[i]);
            continue;
        }
        const QChar n = value[++i];
        // Any other escaped character stands for itself, which is how a doubled backslash becomes
        // one.
        text.append(n == u's' ? QChar(u' ') : n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n == u'r' ? QChar(u'\r') : n);
    }
    QStringList args;
    QString current;
    // Kept apart from `current` because a quoted empty string is an argument too, although it adds
    // no characters.
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Within quotes a backslash makes the next character literal, so an escaped quote does
            // not end the quoted part. Outside quotes it is an ordinary character.
            if (c == u'\\' && i + 1 < text.size()) {
                current.append(text[++i]);
            } else if (c == u'"') {
                quoted = false;
            } else {
                current.append(c);
            }
        } else if (c == u'"') {
            quoted = inArg = true;
        } else if (c == u' ') {
            // Several spaces in a row end one argument and add no empty ones.
            if (inArg) args.append(current);
            current.clear();
            inArg = false;
        } else {
            current.append(c);
            inArg = true;
        }
    }
    // The last argument has no space after it to end it.
    if (inArg) args.append(current);
    // Done after the splitting, on whole arguments: /opt/100%%/tocka becomes /opt/100%/tocka.
    // Other uses of the percent sign are left as they are.
    for (QString& a : args) a.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

// Programs with every character the quoting rules treat specially, and the Exec value each
// must become (an empty one: only the round trip is checked).
const std::vector<std::pair<QString, QString>>& programs() {
    // The expected values are raw strings, exactly as they stand in the file. The one backslash in
    // back\slash becomes two by the Exec quoting and four by the string escapes. A tab or newline
    // needs the quotes but is written as \t or \n, and a percent sign is doubled without needing
    // quotes.
    static const std::vector<std::pair<QString, QString>> table = {
        {"/usr/bin/tocka", "/usr/bin/tocka"},
        {"/opt/my apps/tocka", R"("/opt/my apps/tocka")"},
        {"/opt/100%/tocka", "/opt/100%%/tocka"},
        {"/opt/a b%/tocka", R"("/opt/a b%%/tocka")"},
        {R"(/opt/say "hi"/tocka)", R"("/opt/say \\"hi\\"/tocka")"},
        {"/opt/it's/tocka", R"("/opt/it's/tocka")"},
        {"/opt/$HOME/tocka", R"("/opt/\\$HOME/tocka")"},
        {R"(/opt/back\slash/tocka)", R"("/opt/back\\\\slash/tocka")"},
        {"/opt/tick`/tocka", R"("/opt/tick\\`/tocka")"},
        {"/opt/tab\there/tocka", R"("/opt/tab\there/tocka")"},
        {"/opt/new\nline/tocka", R"("/opt/new\nline/tocka")"},
        {"/opt/a;b|c&d<e>f~g*h?i#j(k)l/tocka", R"("/opt/a;b|c&d<e>f~g*h?i#j(k)l/tocka")"},
        {"/opt/ünïcødé/tocka", "/opt/ünïcødé/tocka"},
    };
    return table;
}

// Comparing with the table pins the exact text, while decoding it shows that the text means the
// right path. A mistake in the expected column would thus show up in the second check.
TEST(XdgAutostartLoginItemTest, ExecQuotingRoundTripsThroughALauncher) {
    for (const auto& [program, expected] : programs()) {
        SCOPED_TRACE(program.toStdString());
        const QString value = XdgAutostartLoginItem::execValue(program);
        EXPECT_EQ(value, expected);
        EXPECT_EQ(launcherArgs(value), QStringList{program});
        EXPECT_FALSE(value.contains(u'\n')) << "the value must stay on its line";

        // The whole entry, read back by the app's own desktop entry reader.
        const std::string text = XdgAutostartLoginItem::entryText(program);
        // Reading the whole entry catches what the value alone cannot show, such as a path that
        // breaks up the lines around it.
        const auto entry = DesktopEntries::parse(QByteArray::fromStdString(text), QStringLiteral("com.tocka.app"),
                                                 QStringLiteral("C"));
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->name, QStringLiteral("tocka"));
        // The last part of the path, which is the same in each row however odd the folders are.
        EXPECT_EQ(entry->execBinary, QStringLiteral("tocka"));
    }
}

// An outside opinion on the same table, from the desktop file tool where it is installed.
TEST(XdgAutostartLoginItemTest, EntriesPassDesktopFileValidate) {
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty()) GTEST_SKIP() << "desktop-file-validate is not installed";
    TempDir dir;
    const fs::path file = dir / XdgAutostartLoginItem::kFileName;
    for (const auto& [program, expected] : programs()) {
        SCOPED_TRACE(program.toStdString());
        writeFile(file, XdgAutostartLoginItem::entryText(program));
        QProcess run;
        // Both output streams are read as one, so a complaint is seen whichever stream it is
        // written to.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(validator, {QString::fromStdString(file.string())});
        // Also false when the tool could not be started; the exit code below means something only
        // after it has finished.
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString output = QString::fromUtf8(run.readAll());
        EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
        // Asked besides the exit code, so that a reported error fails the test even if the tool
        // exits with 0. Warnings and hints are allowed.
        EXPECT_FALSE(output.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << output.toStdString();
    }
}

// The order of the members matters: each is initialized from those above it, and the folder, being
// first, is removed last. The program's path contains a space, so the entry written here needs
// quoting.
struct Rig {
    TempDir dir;
    fs::path configHome = dir / "config"; // made by the first enable
    QString program = QStringLiteral("/opt/tocka apps/bin/tocka");
    XdgAutostartLoginItem item{configHome, program};
    fs::path file = configHome / "autostart" / XdgAutostartLoginItem::kFileName;
};

TEST(XdgAutostartLoginItemTest, EnableAndDisableRoundTrip) {
    Rig rig;
    EXPECT_EQ(rig.item.filePath(), rig.file);
    EXPECT_FALSE(rig.item.enabled());
    // At this point neither the file nor its folder exists, and that must not count as an error.
    EXPECT_EQ(rig.item.setEnabled(false), std::nullopt) << "off when already off";

    ASSERT_EQ(rig.item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(rig.item.enabled());
    EXPECT_EQ(readFile(rig.file), XdgAutostartLoginItem::entryText(rig.program));
    EXPECT_EQ(tocka::testing::modeOf(rig.file), 0644u);
    EXPECT_THAT(readFile(rig.file), HasSubstr("X-GNOME-Autostart-enabled=true\n"));
    EXPECT_EQ(rig.item.setEnabled(true), std::nullopt) << "on when already on";

    ASSERT_EQ(rig.item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(rig.item.enabled());
    // The status of the name itself, not of what it may point to, so a leftover dangling link
    // would be noticed too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(rig.file)));
    EXPECT_TRUE(fs::is_directory(rig.file.parent_path())) << "the folder stays";
}

// A desktop can switch an entry off by editing it instead of deleting it. The file is then present
// but must read as off, and because it carries our marker line, switching on may replace it.
TEST(XdgAutostartLoginItemTest, OurEntrySwitchedOffByTheDesktopReadsOffAndIsRewritten) {
    for (const char* off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
        SCOPED_TRACE(off);
        Rig rig;
        fs::create_directories(rig.file.parent_path());
        // The old program path makes sure the whole entry is written anew: changing only the
        // switched-off key would leave Exec=/old/tocka behind.
        writeFile(rig.file, std::string("[Desktop Entry]\nType=Application\nName=tocka\nExec=/old/tocka\n") + off +
                                "X-Tocka-LoginItem=true\n");
        EXPECT_FALSE(rig.item.enabled());
        ASSERT_EQ(rig.item.setEnabled(true), std::nullopt);
        EXPECT_TRUE(rig.item.enabled());
        EXPECT_EQ(readFile(rig.file), XdgAutostartLoginItem::entryText(rig.program));
    }
}

// Each case plants something at the entry's path, then tries both switching on and switching off.
// Both must fail with the reason and the path in the message, and leave what was planted as it
// was.
TEST(XdgAutostartLoginItemTest, WhatTockaDidNotWriteIsRefusedAndLeftAlone) {
    const std::string ours = XdgAutostartLoginItem::entryText(QStringLiteral("/usr/bin/tocka"));
    struct Case {
        const char* name;
        std::function<void(const Rig&)> plant;
        const char* reason;
    };
    // The first link leads to a valid entry of ours, so only the link itself can be the reason to
    // refuse it. The dangling one looks like a missing file to any check that follows links. The
    // user's own entry has our name but not the marker line.
    const std::vector<Case> cases = {
        {"a link to an entry of ours",
         [&](const Rig& rig) {
             writeFile(rig.dir / "victim.desktop", ours);
             fs::create_symlink(rig.dir / "victim.desktop", rig.file);
         },
         "is a symbolic link"},
        {"a dangling link", [](const Rig& rig) { fs::create_symlink(rig.dir / "nowhere", rig.file); },
         "is a symbolic link"},
        {"a folder", [](const Rig& rig) { fs::create_directory(rig.file); }, "is not a regular file"},
        {"a named pipe", [](const Rig& rig) { ASSERT_EQ(::mkfifo(rig.file.c_str(), 0600), 0); }, "is not a regular file"},
        {"the user's own entry",
         [](const Rig& rig) { writeFile(rig.file, "[Desktop Entry]\nType=Application\nName=tocka\nExec=tocka --mine\n"); },
         "was not written by tocka"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        fs::create_directories(rig.file.parent_path());
        c.plant(rig);
        const auto before = fs::symlink_status(rig.file).type();
        const std::string targetBefore = fs::is_symlink(rig.file) ? fs::read_symlink(rig.file).string() : "";
        // Only regular files are read: opening the named pipe would block until something writes
        // to it. An empty string here, as for the link target, means there is nothing to compare.
        const std::string contentBefore = fs::is_regular_file(fs::symlink_status(rig.file)) ? readFile(rig.file) : "";

        EXPECT_FALSE(rig.item.enabled());
        // Switching off is refused as well, since it would otherwise delete something that is not
        // ours.
        for (bool on : {true, false}) {
            const auto error = rig.item.setEnabled(on);
            ASSERT_TRUE(error.has_value()) << "on=" << on;
            EXPECT_THAT(error->toStdString(), HasSubstr(c.reason));
            EXPECT_THAT(error->toStdString(), HasSubstr(rig.file.string()));
            EXPECT_EQ(fs::symlink_status(rig.file).type(), before);
            if (!targetBefore.empty()) EXPECT_EQ(fs::read_symlink(rig.file).string(), targetBefore);
            if (!contentBefore.empty()) EXPECT_EQ(readFile(rig.file), contentBefore);
        }
        // Writing through the link would have changed its target while the link itself still
        // looked untouched.
        if (fs::exists(rig.dir / "victim.desktop")) EXPECT_EQ(readFile(rig.dir / "victim.desktop"), ours);
    }
}

// Switching on needs the folder and must say why it cannot have it, without replacing the file in
// its place. Reading the state and switching off still work, as no entry can exist below a regular
// file.
TEST(XdgAutostartLoginItemTest, AFileWhereTheAutostartFolderBelongsIsAnError) {
    Rig rig;
    fs::create_directories(rig.configHome);
    writeFile(rig.configHome / "autostart", "not a folder");
    const auto error = rig.item.setEnabled(true);
    ASSERT_TRUE(error.has_value());
    EXPECT_THAT(error->toStdString(), HasSubstr("is not a folder"));
    EXPECT_EQ(readFile(rig.configHome / "autostart"), "not a folder");
    EXPECT_FALSE(rig.item.enabled());
    EXPECT_EQ(rig.item.setEnabled(false), std::nullopt) << "nothing of ours to remove";
}

TEST(XdgAutostartLoginItemTest, AProgramPathAnEntryCannotCarryIsRefused) {
    EXPECT_TRUE(XdgAutostartLoginItem::programProblem(QString()).has_value());
    // A relative path, a control character, and the replacement character, which stands where
    // bytes could not be decoded, so the real path is no longer known. The literal is split after
    // \x01 because the "b" would otherwise be read as part of the hexadecimal number.
    for (const QString& program : {QStringLiteral("bin/tocka"), QStringLiteral("/opt/a\x01" "b/tocka"),
                                   QStringLiteral("/opt/") + QChar(QChar::ReplacementCharacter) + QStringLiteral("/tocka")}) {
        SCOPED_TRACE(program.toStdString());
        EXPECT_TRUE(XdgAutostartLoginItem::programProblem(program).has_value());
        TempDir dir;
        XdgAutostartLoginItem item(dir / "config", program);
        EXPECT_TRUE(item.setEnabled(true).has_value());
        // The refusal comes without leaving a partial entry behind.
        EXPECT_FALSE(fs::exists(item.filePath()));
    }
    // The other side of the rule: whatever the quoting can express is accepted, including the tab
    // and the newline, although they are control characters.
    for (const auto& [program, expected] : programs()) EXPECT_EQ(XdgAutostartLoginItem::programProblem(program), std::nullopt);
}

TEST(XdgAutostartLoginItemTest, TheDefaultProgramIsThisExecutable) {
    TempDir dir;
    XdgAutostartLoginItem item(dir / "config");
    ASSERT_EQ(item.setEnabled(true), std::nullopt);
    // Takes the text after the first "\nExec=" up to the end of that line. The leading newline
    // keeps a key that merely ends in "Exec=" from matching.
    const QString exec = QString::fromStdString(readFile(item.filePath())).section(QStringLiteral("\nExec="), 1).section(u'\n', 0, 0);
    // Decoded before comparing, so the test holds wherever the build folder is, even if its path
    // needs quoting.
    EXPECT_EQ(launcherArgs(exec), QStringList{QCoreApplication::applicationFilePath()});
}

TEST(FakeLoginItemTest, FailsOrReadsBackAnotherStateWhenTold) {
    FakeLoginItem item;
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.enabled());

    item.setFailure(QStringLiteral("no disk"));
    EXPECT_EQ(item.setEnabled(false), QStringLiteral("no disk"));
    EXPECT_TRUE(item.enabled()) << "a failed change keeps the state";

    item.setFailure(std::nullopt);
    // From here a change reports success but the state reads as on, whatever was asked. Code that
    // shows the state therefore has to read it again after a change.
    item.setStateAfterChange(true);
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_TRUE(item.enabled()) << "the desktop put it back";
    // The failed request is recorded along with the two that succeeded.
    EXPECT_EQ(item.requests(), (std::vector<bool>{true, false, false}));
}

} // namespace
} // namespace tocka
