#include "app/shell/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tocka {
namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> links;
    std::string error;
};

TEST(CommandLineTest, ParsesTheTable) {
    const std::vector<Case> cases = {
        {{}, Action::run, {}, ""},
        {{"--version"}, Action::version, {}, ""},
        {{"-v"}, Action::version, {}, ""},
        {{"--help"}, Action::help, {}, ""},
        {{"-h"}, Action::help, {}, ""},
        {{"tocka://agent?agent=claude&event=stop"}, Action::run, {"tocka://agent?agent=claude&event=stop"}, ""},
        {{"tocka://a", "tocka://b"}, Action::run, {"tocka://a", "tocka://b"}, ""},
        // The first flag decides; nothing after it is looked at.
        {{"--version", "--bogus"}, Action::version, {}, ""},
        {{"tocka://a", "--help"}, Action::help, {"tocka://a"}, ""},
        {{"--bogus"}, Action::error, {}, "unknown option: --bogus"},
        {{"--version=2"}, Action::error, {}, "unknown option: --version=2"},
        {{"tocka://a", "-x"}, Action::error, {"tocka://a"}, "unknown option: -x"},
        {{"notes.txt"}, Action::error, {}, "unexpected argument (only tocka:// links are taken): notes.txt"},
        {{"tocka:agent"}, Action::error, {}, "unexpected argument (only tocka:// links are taken): tocka:agent"},
        {{"https://example.com"}, Action::error, {}, "unexpected argument (only tocka:// links are taken): https://example.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine parsed = CommandLine::parse(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.links, c.links);
        EXPECT_EQ(parsed.error, c.error);
    }
}

} // namespace
} // namespace tocka
