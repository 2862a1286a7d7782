/*
 * Runs CommandLine::parse over a table of argument lists and compares the action, links, error
 * text and process id it returns with the expected ones, then checks that the help text names the
 * options. Arguments are read from left to right: links are collected until a flag or a bad
 * argument settles the outcome, and what was collected by then stays in the result. Each row is
 * independent, as parse takes the whole list and returns a fresh value.
 */
#include "app/shell/command_line.h"

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tocka {
namespace {

using Action = CommandLine::Action;

// One row of the table, filled by position, so the order of the fields matters. waitForPid comes
// last and has a default, which lets rows that expect no process id leave it out.
struct Case {
    std::vector<std::string> args;
    Action action;
    std::vector<std::string> links;
    std::string error;
    std::optional<int> waitForPid = std::nullopt;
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
        // The process to wait for: a positive whole number that fits.
        {{"--wait-for-pid", "4242"}, Action::run, {}, "", 4242},
        {{"--wait-for-pid", "1", "tocka://a"}, Action::run, {"tocka://a"}, "", 1},
        {{"tocka://a", "--wait-for-pid", "007"}, Action::run, {"tocka://a"}, "", 7},
        {{"--wait-for-pid", "2147483647"}, Action::run, {}, "", 2147483647},
        {{"--wait-for-pid"}, Action::error, {}, "--wait-for-pid needs a process id"},
        {{"--wait-for-pid", "0"}, Action::error, {}, "--wait-for-pid needs a positive whole number, not: 0"},
        {{"--wait-for-pid", "-5"}, Action::error, {}, "--wait-for-pid needs a positive whole number, not: -5"},
        {{"--wait-for-pid", "+5"}, Action::error, {}, "--wait-for-pid needs a positive whole number, not: +5"},
        {{"--wait-for-pid", "12ab"}, Action::error, {}, "--wait-for-pid needs a positive whole number, not: 12ab"},
        {{"--wait-for-pid", ""}, Action::error, {}, "--wait-for-pid needs a positive whole number, not: "},
        {{"--wait-for-pid", "2147483648"}, Action::error, {}, "--wait-for-pid needs a positive whole number, not: 2147483648"},
        {{"--wait-for-pid", "99999999999999999999"}, Action::error, {},
         "--wait-for-pid needs a positive whole number, not: 99999999999999999999"},
        {{"--wait-for-pid", "--help"}, Action::error, {}, "--wait-for-pid needs a positive whole number, not: --help"},
        {{"--wait-for-pid=5"}, Action::error, {}, "unknown option: --wait-for-pid=5"},
    };
    for (const Case& c : cases) {
        // Names the arguments of the current row in a failure message, since all rows share the
        // same expectations.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CommandLine parsed = CommandLine::parse(c.args);
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.links, c.links);
        EXPECT_EQ(parsed.error, c.error);
        // The process id is compared only when the program would run. For version, help and error
        // rows the table makes no claim about it.
        if (parsed.action == Action::run) EXPECT_EQ(parsed.waitForPid, c.waitForPid);
    }
}

TEST(CommandLineTest, HelpNamesEveryOption) {
    const std::string help = CommandLine::helpText();
    // "--wait-for-pid PID" is looked for with its placeholder, so the help has to show that the
    // option takes a value.
    for (const char* option : {"--version", "--help", "--wait-for-pid PID"}) EXPECT_THAT(help, testing::HasSubstr(option));
}

} // namespace
} // namespace tocka
