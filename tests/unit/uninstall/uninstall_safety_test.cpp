/*
 * Checks the verdict on whether an app may be uninstalled, the message shown for a refusal, and
 * the commands suggested for packaged apps. The verdict comes from a plain set of facts, so the
 * cases need no real files or processes. Its rules run in a fixed order and the first that applies
 * decides, which several cases prove by breaking two rules at once. The advice functions return
 * nothing when a name does not look like a plain package name or app id.
 */
#include "core/uninstall/uninstall_safety.h"

#include <gtest/gtest.h>

namespace tocka {
namespace {

// Builds facts that are allowed as they stand, so each case changes just what it is about. The
// app's id and executable differ from tocka's own; making either pair equal turns the verdict into
// tockaItself.
UninstallFacts userEntry(std::string path) {
    UninstallFacts facts;
    facts.path = std::move(path);
    facts.kind = AppFileKind::desktopEntry;
    facts.bundleID = "com.example.Example";
    facts.ownBundleID = "com.tocka.app";
    facts.ownExecutable = "/home/u/bin/tocka";
    facts.runsExecutable = "/home/u/Applications/Example.AppImage";
    facts.ownedInsideHome = true;
    return facts;
}

TEST(UninstallSafetyTest, VerdictFollowsTheRulesInOrder) {
    const std::string entry = "/home/u/.local/share/applications/com.example.Example.desktop";
    struct Case {
        const char* what;
        // Receives the allowed facts and edits them in place before the verdict is asked for.
        std::function<void(UninstallFacts&)> change;
        UninstallVerdict expected;
    };
    // The rows follow the order of the rules: not an app, inside another app, system app, tocka
    // itself, running. The path "/home/u/../../usr/share/applications/x.desktop" would resolve to
    // a system folder, but its ".." pieces are refused first, so the answer is notAnApp.
    const std::vector<Case> cases{
        {"the user's own entry", [](UninstallFacts&) {}, UninstallVerdict::allowed},
        {"one trailing slash", [&](UninstallFacts& f) { f.path = entry + "/"; }, UninstallVerdict::allowed},
        {"relative path", [](UninstallFacts& f) { f.path = "applications/x.desktop"; }, UninstallVerdict::notAnApp},
        {"root", [](UninstallFacts& f) { f.path = "/"; }, UninstallVerdict::notAnApp},
        {"not an app", [](UninstallFacts& f) { f.kind = AppFileKind::none; }, UninstallVerdict::notAnApp},
        {"a '..' piece beats the system prefix",
         [](UninstallFacts& f) { f.path = "/home/u/../../usr/share/applications/x.desktop"; },
         UninstallVerdict::notAnApp},
        {"inside a mounted AppImage",
         [](UninstallFacts& f) { f.path = "/tmp/.mount_Exampl3x/usr/share/applications/x.desktop"; },
         UninstallVerdict::insideAnotherApp},
        {"system entry", [](UninstallFacts& f) { f.path = "/usr/share/applications/debian-xterm.desktop"; },
         UninstallVerdict::systemApp},
        {"prefix is case-sensitive, ownership still refuses",
         [](UninstallFacts& f) {
             f.path = "/USR/share/applications/x.desktop";
             f.ownedInsideHome = false;
         },
         UninstallVerdict::systemApp},
        {"user Flatpak export",
         [](UninstallFacts& f) { f.path = "/home/u/.local/share/flatpak/exports/share/applications/a.b.desktop"; },
         UninstallVerdict::systemApp},
        {"protected id in any case", [](UninstallFacts& f) { f.bundleID = "COM.APPLE.SAFARI"; },
         UninstallVerdict::systemApp},
        {"not the user's own", [](UninstallFacts& f) { f.ownedInsideHome = false; }, UninstallVerdict::systemApp},
        {"a running system app stays systemApp",
         [](UninstallFacts& f) {
             // Two rules apply here. The system rule must win, since asking the user to quit the
             // app would not make it removable.
             f.path = "/usr/share/applications/debian-xterm.desktop";
             f.isRunning = true;
         },
         UninstallVerdict::systemApp},
        {"tocka's id in another case", [](UninstallFacts& f) { f.bundleID = "Com.Tocka.App"; },
         UninstallVerdict::tockaItself},
        {"an entry running tocka's executable",
         [](UninstallFacts& f) {
             // This id does not match tocka's, so the executable path alone gives it away. The
             // entry is also running, which shows that the check for tocka itself comes before the
             // one for running.
             f.bundleID = "my-tocka";
             f.runsExecutable = "/home/u/bin/tocka";
             f.isRunning = true;
         },
         UninstallVerdict::tockaItself},
        {"no id never matches tocka's", [](UninstallFacts& f) { f.bundleID.reset(); }, UninstallVerdict::allowed},
        {"running", [](UninstallFacts& f) { f.isRunning = true; }, UninstallVerdict::running},
        {"an AppImage of the user's",
         [](UninstallFacts& f) {
             f.kind = AppFileKind::appImage;
             f.path = "/home/u/Applications/Example.AppImage";
         },
         UninstallVerdict::allowed},
    };
    for (const Case& c : cases) {
        // Each case gets fresh facts, so no change carries over to the next row.
        UninstallFacts facts = userEntry(entry);
        c.change(facts);
        EXPECT_EQ(UninstallSafety::verdict(facts), c.expected) << c.what;
    }
}

TEST(UninstallSafetyTest, MessagesForEveryRefusalAndNoneForAllowed) {
    // An allowed verdict has no message, which is why the result is an optional.
    EXPECT_FALSE(uninstallVerdictMessage(UninstallVerdict::allowed));
    EXPECT_EQ(*uninstallVerdictMessage(UninstallVerdict::notAnApp),
              "That isn't an app. Drop an app's .desktop file or an AppImage.");
    EXPECT_EQ(*uninstallVerdictMessage(UninstallVerdict::systemApp),
              "This app was installed for the whole system; tocka can't remove it.");
    EXPECT_EQ(*uninstallVerdictMessage(UninstallVerdict::running), "This app is running. Quit it first.");
}

TEST(UninstallSafetyTest, AdviceNamesOnlyPlainPackageNames) {
    struct Case {
        std::string output;
        std::optional<std::string> package;
    };
    // The package is the text before the first colon, so "libc6:amd64: /usr/lib/..." gives "libc6"
    // without its architecture. Lists of packages, diversions and anything with spaces or shell
    // characters give nothing. So does dpkg-query's own error line, even though the text before
    // its colon looks like a package name.
    const std::vector<Case> cases{
        {"xterm: /usr/share/applications/debian-xterm.desktop\n", "xterm"},
        {"libc6:amd64: /usr/lib/x86_64-linux-gnu/libc.so.6", "libc6"},
        {"g++-12: /usr/bin/g++-12", "g++-12"},
        {"a, b: /usr/share/thing", std::nullopt},
        {"diversion by foo from: /usr/bin/bar", std::nullopt},
        {"dpkg-query: no path found matching pattern /x", std::nullopt},
        {"x; rm -rf ~: /usr/bin/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(UninstallAdvice::packageFromDpkgQuery(c.output), c.package) << c.output;

    EXPECT_EQ(UninstallAdvice::aptRemove("xterm"), "sudo apt remove xterm");
    // A name that starts with a dash would be read by apt as an option, so no command is built;
    // "--system" below is refused for flatpak in the same way.
    EXPECT_FALSE(UninstallAdvice::aptRemove("-y"));
    EXPECT_EQ(UninstallAdvice::snapRemove("firefox"), "snap remove firefox");
    EXPECT_FALSE(UninstallAdvice::snapRemove("a b"));
    // The flag selects a per-user installation and adds --user to the command.
    EXPECT_EQ(UninstallAdvice::flatpakUninstall("org.gimp.GIMP", true), "flatpak uninstall --user org.gimp.GIMP");
    EXPECT_EQ(UninstallAdvice::flatpakUninstall("org.gimp.GIMP", false), "flatpak uninstall org.gimp.GIMP");
    EXPECT_FALSE(UninstallAdvice::flatpakUninstall("--system", false));
    // Two dots in a row leave an empty piece, which no valid app id has.
    EXPECT_FALSE(UninstallAdvice::flatpakUninstall("org..x", false));
}

} // namespace
} // namespace tocka
