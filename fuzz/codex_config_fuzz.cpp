// Codex configuration files through install and remove. Any bytes are read without harm. A
// written file reads as TOML with every value of the original kept: after install `notify` is
// tocka's four strings, after remove it is gone. An installed file is installed, a second install
// leaves it alone, and removing gives back the original values; where the line rules make it
// exact (the block went at the end of an empty file or one ending in a line feed after a line
// that is not empty, or above a first table header that starts the file or follows an empty
// line), the original bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// As the installed toml++ library was built (its CMake package sets the same).
#define TOML_HEADER_ONLY 0
#define TOML_SHARED_LIB 1
#include <toml++/toml.h>

#include "core/agent/agent_hooks.h"
#include "core/agent/codex_config_file.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::optional<toml::table> readToml(std::string_view text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

// Equal values; floats by value and sign, NaN equal to NaN.
bool same(const toml::node& a, const toml::node& b) {
    if (a.type() != b.type()) return false;
    if (const auto* ta = a.as_table()) {
        const toml::table& tb = *b.as_table();
        if (ta->size() != tb.size()) return false;
        for (auto&& [key, value] : *ta) {
            const toml::node* other = tb.get(key.str());
            if (!other || !same(value, *other)) return false;
        }
        return true;
    }
    if (const auto* aa = a.as_array()) {
        const toml::array& ab = *b.as_array();
        if (aa->size() != ab.size()) return false;
        for (std::size_t i = 0; i < aa->size(); ++i)
            if (!same((*aa)[i], ab[i])) return false;
        return true;
    }
    if (const auto* fa = a.as_floating_point()) {
        const double x = fa->get();
        const double y = b.as_floating_point()->get();
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        return x == y && std::signbit(x) == std::signbit(y);
    }
    if (const auto* s = a.as_string()) return s->get() == b.as_string()->get();
    if (const auto* i = a.as_integer()) return i->get() == b.as_integer()->get();
    if (const auto* f = a.as_boolean()) return f->get() == b.as_boolean()->get();
    if (const auto* d = a.as_date()) return d->get() == b.as_date()->get();
    if (const auto* t = a.as_time()) return t->get() == b.as_time()->get();
    if (const auto* dt = a.as_date_time()) return dt->get() == b.as_date_time()->get();
    return true;
}

bool sameWithoutNotify(toml::table a, toml::table b) {
    a.erase("notify");
    b.erase("notify");
    return same(a, b);
}

bool isOurNotify(const toml::node* node) {
    const toml::array* array = node ? node->as_array() : nullptr;
    const std::vector<std::string> expected = AgentHooks::codexNotifyArguments();
    if (!array || array->size() != expected.size()) return false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto* text = (*array)[i].as_string();
        if (!text || text->get() != expected[i]) return false;
    }
    return true;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        result.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return result;
        start = end + 1;
    }
}

// Whether the line, without leading tabs and spaces, opens a table. Only used on files whose
// lines hold no other blanks at the start (checked by the caller), so plain ASCII trimming is
// what the edit sees.
bool opensTable(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '[';
}

// Where install puts its block in a file of plain ASCII lines (other files give none): above the
// first table header (its index), or at the end (the number of lines).
struct Placement {
    std::vector<std::string_view> lines; // of the text without a byte order mark
    std::size_t header = 0;
};

std::optional<Placement> placement(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt; // Unicode blanks would need a table
    Placement result{lines(text), 0};
    while (result.header < result.lines.size() && !opensTable(result.lines[result.header])) ++result.header;
    return result;
}

// Whether install followed by remove must give back the very bytes (see the top of this file).
bool roundTripsExactly(std::string_view text) {
    const auto place = placement(text);
    if (!place) return false;
    const auto& all = place->lines;
    if (all.size() == 1 && all[0].empty()) return true;
    if (place->header < all.size()) return place->header == 0 || all[place->header - 1].empty();
    return all.size() >= 2 && all.back().empty() && !all[all.size() - 2].empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string_view> file =
        size == 0 ? std::nullopt : std::optional<std::string_view>(input);
    const std::optional<toml::table> original = readToml(input);

    const CodexEdit removed = CodexConfigFile::remove(file);
    if (removed.kind == CodexEdit::Kind::changed) {
        const auto after = readToml(removed.text);
        if (!after) fail("a removal writes a file that is not TOML");
        if (!original) fail("a removal rewrote a file that is not TOML");
        if (after->get("notify")) fail("a removal leaves a notify setting");
        if (!sameWithoutNotify(*original, *after)) fail("a removal changes another value");
    }

    const CodexEdit installed = CodexConfigFile::install(file);
    if (installed.kind == CodexEdit::Kind::unchanged && !original) fail("install accepted a file that is not TOML");
    if (installed.kind != CodexEdit::Kind::changed) return 0;
    if (!original) fail("install rewrote a file that is not TOML");
    const std::string& written = installed.text;
    if (const auto place = placement(input); place && place->header == place->lines.size() && !written.ends_with('\n'))
        fail("a block added at the end does not end in a line feed");
    const auto after = readToml(written);
    if (!after) fail("an installed file is not TOML");
    if (!isOurNotify(after->get("notify"))) fail("an installed file's notify is not tocka's");
    if (!sameWithoutNotify(*original, *after)) fail("install changes another value");
    if (!CodexConfigFile::isInstalled(written)) fail("not installed after an install");
    if (!(CodexConfigFile::install(written) == CodexEdit::unchanged())) fail("a second install changes the file");

    const CodexEdit undone = CodexConfigFile::remove(written);
    if (undone.kind != CodexEdit::Kind::changed) fail("removing after an install does not write");
    const auto restored = readToml(undone.text);
    if (!restored || restored->get("notify")) fail("removing after an install leaves a notify setting");
    if (!sameWithoutNotify(*original, *restored)) fail("install then remove changes a value");
    if (CodexConfigFile::isInstalled(undone.text)) fail("still installed after install and remove");
    if (roundTripsExactly(input) && undone.text != input) fail("install then remove does not give the bytes back");
    return 0;
}
