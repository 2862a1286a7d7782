#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/agent/codex_config_file.h"

namespace tocka {
namespace {

using Kind = CodexEdit::Kind;

const std::string kMarker = "# tocka agent alerts (added by tocka)";
const std::string kLine = R"(notify = ["/bin/sh", "-c", "xdg-open 'tocka://agent?agent=codex&event=stop'", "tocka"])";
const std::string kBlock = kMarker + "\n" + kLine + "\n";
const std::string kBOM = "\xEF\xBB\xBF";

TEST(CodexConfigFile, NotifyLineAndTomlStrings) {
    EXPECT_EQ(AgentHooks::codexNotifyLine(), kLine);
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"a\"b\\c\td\x01", R"("a\"b\\c\td\u0001")"},
        {"\n\r\b\x1B\x7F", R"("\n\r\u0008\u001B\u007F")"},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80 '/'", "\"caf\xC3\xA9 \xF0\x9F\x98\x80 '/'\""},
    };
    for (const auto& c : cases) EXPECT_EQ(TOML::string(c.text), c.expected) << c.text;
    EXPECT_EQ(TOML::array({}), "[]");
    EXPECT_EQ(TOML::array({"a", "b"}), R"(["a", "b"])");
}

TEST(CodexConfigFile, Install) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        CodexEdit expected;
    };
    const Case cases[] = {
        {"no file", std::nullopt, CodexEdit::changed(kBlock)},
        {"empty file", "", CodexEdit::changed(kBlock)},
        {"one key line", "model = \"o3\"\n", CodexEdit::changed("model = \"o3\"\n\n" + kBlock)},
        {"no final line feed", "model = \"o3\"", CodexEdit::changed("model = \"o3\"\n\n" + kBlock)},
        {"blank lines at the end stay", "a = 1\n\n\n", CodexEdit::changed("a = 1\n\n\n" + kBlock)},
        {"a table: the block lands above it", "model = \"o3\"\n[profiles.fast]\nmodel = \"mini\"\n",
         CodexEdit::changed("model = \"o3\"\n" + kBlock + "\n[profiles.fast]\nmodel = \"mini\"\n")},
        {"a notify inside a table is not top-level", "[tui]\nnotify = true\n",
         CodexEdit::changed(kBlock + "\n[tui]\nnotify = true\n")},
        {"line endings stay as they are", "a = 1\r\n[t]\r\nb = 2\r\n",
         CodexEdit::changed("a = 1\r\n" + kBlock + "\n[t]\r\nb = 2\r\n")},
        {"a byte order mark stays in front", kBOM + "a = 1\n", CodexEdit::changed(kBOM + "a = 1\n\n" + kBlock)},
        {"already installed", "a = 1\n" + kBlock, CodexEdit::unchanged()},
        {"an older tocka line counts as installed", "notify = [\"/bin/sh\", \"-c\", \"open -g 'tocka://agent'\"]\n",
         CodexEdit::unchanged()},
        {"foreign notify", "notify = [\"notify-send\", \"done\"]\n", CodexEdit::conflict(R"(notify = ["notify-send", "done"])")},
        {"foreign notify indented", "\t notify=[\"x\"]  \n", CodexEdit::conflict(R"(notify=["x"])")},
        {"foreign notify after a byte order mark", kBOM + "notify = [\"x\"]\n", CodexEdit::conflict(R"(notify = ["x"])")},
        {"foreign notify as a quoted key", "a = 1\n  \"notify\" = [\"x\"]\n", CodexEdit::conflict(R"("notify" = ["x"])")},
        {"foreign notify as a literal quoted key", "'notify' = [\"x\"]\n", CodexEdit::conflict(R"('notify' = ["x"])")},
        {"foreign notify as a dotted key", "notify.program = \"x\"\n", CodexEdit::conflict(R"(notify.program = "x")")},
        {"foreign notify as a table", "a = 1\n[notify]\nprogram = \"x\"\n", CodexEdit::conflict("[notify]")},
        {"tocka's notify as a quoted key", "\"notify\" = [\"sh\", \"tocka://agent\"]\n", CodexEdit::unchanged()},
    };
    for (const auto& c : cases) {
        const std::optional<std::string_view> bytes = c.before ? std::optional<std::string_view>(*c.before) : std::nullopt;
        EXPECT_EQ(CodexConfigFile::install(bytes), c.expected) << c.name;
    }
}

TEST(CodexConfigFile, InstallRefusesWhatLinesCannotEditSafely) {
    struct Case {
        const char* name;
        std::string before;
        Kind expected;
    };
    const Case cases[] = {
        {"not UTF-8", "name = \"\xFF\"\n", Kind::notUTF8},
        {"truncated UTF-8", "name = \"\xC3", Kind::notUTF8},
        {"not TOML", "model = \n", Kind::notTOML},
        {"a key twice", "a = 1\na = 2\n", Kind::notTOML},
        {"a nested array at the top", "matrix = [\n  [1, 2],\n  [3, 4],\n]\n", Kind::notEditable},
        {"a multi-line string with a bracket line", "text = \"\"\"\n[not a table]\n\"\"\"\n", Kind::notEditable},
        {"a notify line inside a multi-line string", "text = '''\nnotify = 1\n'''\n", Kind::notEditable},
        {"tocka's line inside a multi-line string", "text = '''\n" + kLine + "\n'''\n", Kind::notEditable},
    };
    for (const auto& c : cases) {
        const CodexEdit edit = CodexConfigFile::install(c.before);
        EXPECT_EQ(edit.kind, c.expected) << c.name << ": " << edit.text;
        EXPECT_FALSE(edit.description().empty()) << c.name;
    }
    EXPECT_NE(CodexConfigFile::install("model = \n").description().find("line 1"), std::string::npos);
}

TEST(CodexConfigFile, Remove) {
    struct Case {
        const char* name;
        std::optional<std::string> before;
        CodexEdit expected;
    };
    const Case cases[] = {
        {"no file", std::nullopt, CodexEdit::unchanged()},
        {"nothing of tocka's", "a = 1\n", CodexEdit::unchanged()},
        {"a foreign notify stays", "notify = [\"x\"]\n", CodexEdit::unchanged()},
        {"the marker stays when its line went by hand", kMarker + "\na = 1\n", CodexEdit::unchanged()},
        {"a line without its marker", "a = 1\n" + kLine + "\nb = 2\n", CodexEdit::changed("a = 1\nb = 2\n")},
        {"tocka's line inside a table", "[tui]\n" + kLine + "\n", CodexEdit::unchanged()},
        {"a byte order mark stays", kBOM + kBlock, CodexEdit::changed(kBOM)},
    };
    for (const auto& c : cases) {
        const std::optional<std::string_view> bytes = c.before ? std::optional<std::string_view>(*c.before) : std::nullopt;
        EXPECT_EQ(CodexConfigFile::remove(bytes), c.expected) << c.name;
    }
    const struct {
        const char* name;
        std::string before;
        Kind expected;
    } refusals[] = {
        {"not UTF-8", "\xFF" + kBlock, Kind::notUTF8},
        {"not TOML", kBlock + "x =\n", Kind::notTOML},
        {"tocka's notify as a quoted key", "\"notify\" = [\"sh\", \"tocka://agent\"]\n", Kind::notEditable},
        {"tocka's notify over several lines", "notify = [\n  \"sh\", \"tocka://agent\",\n]\n", Kind::notEditable},
        {"tocka's line inside a multi-line string", "text = '''\n" + kLine + "\n'''\n", Kind::notEditable},
    };
    for (const auto& c : refusals) EXPECT_EQ(CodexConfigFile::remove(c.before).kind, c.expected) << c.name;
}

TEST(CodexConfigFile, InstallThenRemoveGivesTheTextBack) {
    struct Case {
        const char* name;
        std::string before;
        std::string afterRemove;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"keys with a final line feed", "model = \"o3\"\napproval_policy = \"never\"\n",
         "model = \"o3\"\napproval_policy = \"never\"\n"},
        {"a table keeps one blank line where the block was", "a = 1\n[t]\nb = 2\n", "a = 1\n\n[t]\nb = 2\n"},
        {"only a table: no blank line is left at the top", "[t]\nb = 2\n", "[t]\nb = 2\n"},
    };
    for (const auto& c : cases) {
        const CodexEdit installed = CodexConfigFile::install(c.before);
        ASSERT_EQ(installed.kind, Kind::changed) << c.name;
        EXPECT_TRUE(CodexConfigFile::isInstalled(installed.text)) << c.name;
        EXPECT_EQ(CodexConfigFile::install(installed.text), CodexEdit::unchanged()) << c.name;
        EXPECT_EQ(CodexConfigFile::remove(installed.text), CodexEdit::changed(c.afterRemove)) << c.name;
        EXPECT_FALSE(CodexConfigFile::isInstalled(c.afterRemove)) << c.name;
    }
}

TEST(CodexConfigFile, InstalledTestAndTopLevelLine) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> line;
        bool installed;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt, false},
        {"tocka's line", "a = 1\n" + kLine + "\n", kLine, true},
        {"indented, untrimmed", "  " + kLine, "  " + kLine, true},
        {"foreign", "notify = [\"x\"]", "notify = [\"x\"]", false},
        {"after a table", "[t]\n" + kLine, std::nullopt, false},
        {"look-alikes", "notify_hook = 1\nnotifyx = 2\n# notify = 3\nnotify: 4\n", std::nullopt, false},
        {"a no-break space is a blank", "\xC2\xA0notify\xE2\x80\x83= [\"tocka://agent\"]",
         "\xC2\xA0notify\xE2\x80\x83= [\"tocka://agent\"]", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodexConfigFile::topLevelNotifyLine(c.text), c.line) << c.name;
        EXPECT_EQ(CodexConfigFile::isInstalled(c.text), c.installed) << c.name;
    }
    EXPECT_FALSE(CodexConfigFile::isInstalled(std::nullopt));
}

} // namespace
} // namespace tocka
