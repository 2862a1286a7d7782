/*
 * Checks how the base and user folders are found and how folders are created. Each lookup is
 * repeated in one process after the environment or the settings file has changed, so a result
 * cached from an earlier call would fail. ScopedEnv sets HOME to a made-up path, which keeps the
 * expected defaults independent of the machine.
 */
#include "core/foundation/xdg_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/unit/foundation/temp_dir.h"

namespace tocka {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::modeOf;
using testing::writeFile;

TEST(XdgDirsTest, BaseDirectoriesHonourAbsoluteEnvironmentOnly) {
    ScopedEnv home("HOME", "/home/ann");
    struct Case {
        const char* variable;
        // The lookups share a signature, so one loop can put all four through the same three
        // settings.
        std::filesystem::path (*get)();
        const char* fallback;
    };
    for (const Case& c : {Case{"XDG_CONFIG_HOME", &XdgDirs::configHome, "/home/ann/.config"},
                          Case{"XDG_DATA_HOME", &XdgDirs::dataHome, "/home/ann/.local/share"},
                          Case{"XDG_CACHE_HOME", &XdgDirs::cacheHome, "/home/ann/.cache"},
                          Case{"XDG_STATE_HOME", &XdgDirs::stateHome, "/home/ann/.local/state"}}) {
        SCOPED_TRACE(c.variable);
        {
            // Restored at the end of its block, so the next block starts from the original value.
            ScopedEnv set(c.variable, "/x/y");
            EXPECT_EQ(c.get(), "/x/y");
        }
        {
            ScopedEnv relative(c.variable, "relative/dir"); // not absolute: ignored
            EXPECT_EQ(c.get(), c.fallback);
        }
        {
            ScopedEnv unset(c.variable, std::nullopt);
            EXPECT_EQ(c.get(), c.fallback);
        }
    }
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        // Unlike the other base folders, the runtime folder has no default under HOME: unset means
        // no value.
        EXPECT_FALSE(XdgDirs::runtimeDir());
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
    EXPECT_EQ(XdgDirs::runtimeDir(), std::filesystem::path("/run/user/1000"));
}

TEST(XdgDirsTest, UserDirsFromFileEnvironmentOrDefault) {
    TempDir dir;
    ScopedEnv home("HOME", "/home/ann");
    // The configuration folder is the temporary one, so user-dirs.dirs is looked up there and is
    // absent at first.
    ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
    // These three must be unset because the environment wins over the file, as the last check
    // shows.
    ScopedEnv videos("XDG_VIDEOS_DIR", std::nullopt);
    ScopedEnv pictures("XDG_PICTURES_DIR", std::nullopt);
    ScopedEnv downloads("XDG_DOWNLOAD_DIR", std::nullopt);

    // No file: the defaults.
    EXPECT_EQ(XdgDirs::downloadDir(), "/home/ann/Downloads");
    EXPECT_EQ(XdgDirs::videosDir(), "/home/ann/Videos");
    EXPECT_EQ(XdgDirs::picturesDir(), "/home/ann/Pictures");

    // $HOME is expanded with or without a path after it, and leading spaces are allowed. The DIRX
    // line comes after the real one, so matching by prefix would end up with /wrong.
    writeFile(dir / "user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                      "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
                                      "XDG_DOWNLOAD_DIR=\"$HOME\"\n"
                                      "  XDG_PICTURES_DIR=\"/srv/photos\"\n"
                                      "XDG_PICTURES_DIRX=\"/wrong\"\n");
    EXPECT_EQ(XdgDirs::videosDir(), "/home/ann/Filme");
    EXPECT_EQ(XdgDirs::picturesDir(), "/srv/photos");
    EXPECT_EQ(XdgDirs::downloadDir(), "/home/ann");

    // The file still says Filme, but the variable takes precedence.
    ScopedEnv override("XDG_VIDEOS_DIR", "/media/videos");
    EXPECT_EQ(XdgDirs::videosDir(), "/media/videos");
}

TEST(XdgDirsTest, CreateDirectoryMakesParentsWithExactModeAndKeepsExisting) {
    TempDir dir;
    // With no umask to take bits away, the 0700 on the new parents must come from createDirectory
    // itself.
    mode_t old = ::umask(0);
    EXPECT_EQ(XdgDirs::createDirectory(dir / "a" / "b" / "c", 0700), "");
    ::umask(old);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b" / "c"));
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
    EXPECT_EQ(modeOf(dir / "a" / "b" / "c"), 0700u);

    ::chmod((dir / "a").c_str(), 0755); // an existing folder is left as it is
    // The whole path exists already, which counts as success: the empty string means no error.
    EXPECT_EQ(XdgDirs::createDirectory(dir / "a" / "b", 0700), "");
    EXPECT_EQ(modeOf(dir / "a"), 0755u);

    // A plain file stands where a parent folder is needed, so the call must report it.
    writeFile(dir / "file", "x");
    std::string err = XdgDirs::createDirectory(dir / "file" / "sub", 0700);
    EXPECT_NE(err.find("is not a folder"), std::string::npos) << err;
}

} // namespace
} // namespace tocka
