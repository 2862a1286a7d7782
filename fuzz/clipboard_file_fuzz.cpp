// The clipboard history file ("clipboard.json"). Any bytes are read without harm. A history
// that reads writes out again (every date it read can be written), and what it writes reads
// back equal and writes the same bytes. No entry keeps an image file name that is not a bare
// name of the store's form, so no file operation can leave the images folder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/clipboard/clipboard_history.h"

using namespace tocka;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.png": upper-case hex digits in 8-4-4-4-12 groups.
bool isBareStoreName(std::string_view name) {
    if (name.size() != 40 || !name.ends_with(".png")) return false;
    for (std::size_t i = 0; i < 36; ++i) {
        const char c = name[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

void checkItems(const ClipboardHistory& history) {
    for (const ClipItem& item : history.items) {
        if (item.imageFile && !isBareStoreName(*item.imageFile)) fail("an entry keeps a foreign image file name");
        if (const auto stored = item.storedImageFile(); stored && !isBareStoreName(*stored))
            fail("an entry's stored image file is not a bare name");
        if (item.imageFile != item.storedImageFile()) fail("the image file and the stored one disagree");
        if (item.id.size() != 36) fail("an entry's id is not a UUID text");
        for (const char c : item.id)
            if (c >= 'a' && c <= 'z') fail("an entry's id is not upper case");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto history = ClipboardHistory::decoded(input, &error);
    if (!history) {
        if (error.empty()) fail("a refusal says nothing");
        return 0;
    }
    checkItems(*history);
    const auto bytes = history->encoded();
    if (!bytes) fail("a history that reads cannot be written");
    const auto again = ClipboardHistory::decoded(*bytes);
    if (!again || !(*again == *history)) fail("a written history does not read back equal");
    if (again->encoded() != bytes) fail("writing is not stable");
    return 0;
}
