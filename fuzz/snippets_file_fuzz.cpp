// Snippet files, including deep nesting and huge texts. Any bytes are read without harm. Every
// snippet read is usable and has its own UUID; the snippets read export and read back as the
// same abbreviations and texts in the same order, and the export is stable.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/text_expander/snippet_file.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool sameContent(const std::vector<Snippet>& a, const std::vector<Snippet>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].abbreviation != b[i].abbreviation || a[i].text != b[i].text) return false;
    return true;
}

void checkSnippets(const std::vector<Snippet>& snippets) {
    std::set<std::string> ids;
    for (const Snippet& snippet : snippets) {
        if (!snippet.isUsable()) fail("an unusable snippet is read");
        if (snippet.id.size() != 36 || !ids.insert(snippet.id).second) fail("a snippet has no fresh id of its own");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // A first byte of 0xFF stands for a file nested far past the limit around the rest.
    std::string nested;
    if (size > 0 && data[0] == 0xFF) {
        const std::size_t depth = SnippetFile::kMaxNestingDepth * 2 + size;
        nested.assign(depth, '[');
        nested.append(input.substr(1));
        nested.append(depth, ']');
        input = nested;
    }

    const auto result = SnippetFile::parse(input);
    const auto* snippets = std::get_if<std::vector<Snippet>>(&result);
    if (!snippets) return 0;
    if (!nested.empty()) fail("a file nested past the limit is read");
    checkSnippets(*snippets);

    const std::string bytes = SnippetFile::exportBytes(*snippets);
    const auto back = SnippetFile::parse(bytes);
    const auto* again = std::get_if<std::vector<Snippet>>(&back);
    if (!again) fail("an export does not read back");
    checkSnippets(*again);
    if (!sameContent(*snippets, *again)) fail("an export reads back different snippets");
    if (SnippetFile::exportBytes(*again) != bytes) fail("exporting is not stable");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '/') continue;
        std::size_t backslashes = 0;
        while (backslashes < i && bytes[i - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) fail("an export leaves a slash unescaped");
    }
    return 0;
}
