#include "platform/linux/x11_connection.h"

#include <gtest/gtest.h>

#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

TEST(X11Connection, SplitTextList) {
    struct Case {
        std::string bytes;
        bool latin1;
        QStringList texts;
    };
    const std::vector<Case> cases{
        {std::string("xterm\0XTerm\0", 12), true, {"xterm", "XTerm"}},
        {std::string("single"), false, {"single"}},
        {std::string("a\0\0b", 4), false, {"a", "", "b"}},
        {std::string(), false, {}},
        {std::string("\0", 1), false, {""}},
        {std::string("\xe9t\xe9\0", 4), true, {QString::fromUtf8("\xc3\xa9t\xc3\xa9")}},
        {std::string("\xc3\xa9t\xc3\xa9\0", 6), false, {QString::fromUtf8("\xc3\xa9t\xc3\xa9")}},
    };
    for (const Case& c : cases) EXPECT_EQ(x11::splitTextList(c.bytes, c.latin1), c.texts) << c.bytes;
}

TEST(X11Connection, OpeningAMissingDisplayGivesAReason) {
    const auto result = X11Connection::open(":7777");
    EXPECT_EQ(result.connection, nullptr);
    EXPECT_EQ(result.error, "Cannot connect to the X display \":7777\"");
}

} // namespace
} // namespace tocka
