/*
 * Checks how X11 property bytes become texts and numbers, and how a failed connection is reported.
 * The first two tests need no X server: one splits byte strings, the other opens a display that
 * cannot be reached. The last sets up windows over the fixture's connection, then reads them
 * through a second connection under test, comparing a batched read with single reads.
 */
#include "platform/linux/x11_connection.h"

#include <gtest/gtest.h>

#include "tests/app/platform/x_server_test.h"
#include "tests/app/qt_test_printers.h"

namespace tocka {
namespace {

TEST(X11Connection, SplitTextList) {
    struct Case {
        std::string bytes;
        bool latin1;
        QStringList texts;
    };
    // Lengths are given wherever a NUL is embedded, as a plain literal would stop at the first
    // one. A NUL ends a text rather than separating two, so no bytes give no texts, while a lone
    // NUL gives one empty text. The same word appears as Latin-1 (one byte, e9) and as UTF-8 (two
    // bytes, c3 a9) to exercise the flag.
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

// Several windows' properties asked for together answer as one by one would: in order, a
// missing property, another type, a window gone, a value longer than one read and an empty one
// each as such.
class X11ConnectionXServerTest : public XServerTest {};

TEST_F(X11ConnectionXServerTest, CardinalsOfEachAnswerAsOneByOne) {
    auto opened = X11Connection::open(display_);
    ASSERT_NE(opened.connection, nullptr) << opened.error.toStdString();
    X11Connection& x = *opened.connection;
    auto window = [&] {
        const xcb_window_t w = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, w, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        return w;
    };
    const xcb_atom_t partial = atom("_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t strut = atom("_NET_WM_STRUT");
    const xcb_window_t dock = window(), typed = window(), bare = window(), gone = window(), big = window(),
                       empty = window();
    // A bottom band 40 high, spanning x 0 to 1279.
    const std::vector<uint32_t> band{0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1279};
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, dock, partial, XCB_ATOM_CARDINAL, 32, band.size(), band.data());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, typed, partial, XCB_ATOM_STRING, 8, 4, "band");
    // 70000 values leave 4464 after a first read of 65536; each value equals its index, so a lost
    // or repeated chunk shows.
    std::vector<uint32_t> many(70000); // more than one read of 64 Ki values
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = uint32_t(i);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, big, strut, XCB_ATOM_CARDINAL, 32, many.size(), many.data());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, empty, strut, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    xcb_destroy_window(conn_, gone);
    // The server keeps no order between two connections, so these requests must be done before the
    // other connection asks.
    sync();

    // The checks below go by position in this list.
    const std::vector<std::pair<xcb_window_t, std::string_view>> asked{
        {dock, "_NET_WM_STRUT_PARTIAL"}, {dock, "_NET_WM_STRUT"}, {typed, "_NET_WM_STRUT_PARTIAL"},
        {bare, "_NET_WM_STRUT_PARTIAL"}, {gone, "_NET_WM_STRUT_PARTIAL"}, {big, "_NET_WM_STRUT"},
        {XCB_WINDOW_NONE, "_NET_WM_STRUT"}, {empty, "_NET_WM_STRUT"}};
    const auto answers = x.cardinalsOfEach(asked);
    ASSERT_EQ(answers.size(), asked.size());
    EXPECT_EQ(answers[0], band);
    EXPECT_EQ(answers[5], many);
    // Agreement alone would miss an error common to both paths, hence the fixed expectations
    // around it.
    for (std::size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(answers[i], x.cardinals(asked[i].first, asked[i].second)) << "request " << i;
    // In turn: property not set, string type, bare window, destroyed window, no window.
    for (const std::size_t i : {1, 2, 3, 4, 6}) EXPECT_FALSE(answers[i].has_value()) << "request " << i;
    EXPECT_EQ(answers[7], std::vector<uint32_t>{}); // there, with no values
    for (const xcb_window_t w : {dock, typed, bare, big, empty}) xcb_destroy_window(conn_, w);
    sync();
}

} // namespace
} // namespace tocka
