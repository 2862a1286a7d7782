/*
 * Checks that the text expander's record survives a trip through JSON unchanged, and that stored
 * bytes are merged with the defaults on loading. A missing member takes its default, while a
 * member of the wrong shape throws the whole stored record away.
 */
#include <string>

#include <gtest/gtest.h>

#include "core/foundation/defaults_store.h"
#include "core/tools/tool_settings_record.h"
#include "core/text_expander/text_expander_settings.h"

namespace tocka {
namespace {

constexpr const char* kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

TEST(TextExpanderSettings, EncodesBothMembersAndDecodesTheSameRecord) {
    // Both snippets carry the same id and the second is otherwise empty. They must still be
    // written as they are: encoding does not trim " ;sig ", drop blank entries or merge equal ids.
    const TextExpanderSettings record{true, {{kId, " ;sig ", "Best\n\"regards\" 👋"}, {kId, "", ""}}};
    const nlohmann::json json = record.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"enabled":true,"snippets":[
        {"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","abbreviation":" ;sig ","text":"Best\n\"regards\" 👋"},
        {"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","abbreviation":"","text":""}]})"));
    EXPECT_EQ(TextExpanderSettings::fromJson(json), record);
}

TEST(TextExpanderSettings, StoredRecordsLoadOverTheDefaults) {
    const std::string snippet = std::string(R"({"id":")") + kId + R"(","abbreviation":";a","text":"A"})";
    const struct {
        const char* name;
        std::string stored;
        TextExpanderSettings loaded;
    } cases[] = {
        {"only enabled", R"({"enabled":true})", {true, {}}},
        {"only snippets", R"({"snippets":[)" + snippet + "]}", {false, {{kId, ";a", "A"}}}},
        {"extra members", R"({"enabled":true,"snippets":[],"later":1})", {true, {}}},
        {"enabled as text", R"({"enabled":"yes","snippets":[)" + snippet + "]}", {}},
        {"a snippet without id", R"({"enabled":true,"snippets":[{"abbreviation":";a","text":"A"}]})", {}},
        {"snippets not a list", R"({"enabled":true,"snippets":{}})", {}},
        {"not an object", "[]", {}},
    };
    // An expected {} means the defaults, disabled and without snippets. In "enabled as text" the
    // snippet itself is valid but is lost along with the bad member.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loadToolSettings(std::optional<std::string_view>(c.stored), TextExpanderSettings{}).record, c.loaded);
    }
}

} // namespace
} // namespace tocka
