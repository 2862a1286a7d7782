#include "core/clipboard/clipboard_filter.h"

#include <algorithm>

#include "core/clipboard/clip_item.h"
#include "core/foundation/unicode_text.h"

namespace tocka::ClipboardFilter {

bool hasMarkerType(std::span<const std::string> types) {
    return std::any_of(types.begin(), types.end(), [](const std::string& type) {
        return std::find(markerTypes.begin(), markerTypes.end(), type) != markerTypes.end();
    });
}

bool acceptsText(std::string_view text) {
    // Every four bytes of UTF-8 need at least one UTF-16 unit, so a text of more bytes than four
    // times the limit is too long whatever it holds; it is refused without being read.
    if (text.size() > 4 * ClipboardLimits::maxTextLength) return false;
    if (UnicodeText::trimmed(text).empty()) return false;
    return UnicodeText::utf16Length(text) <= ClipboardLimits::maxTextLength;
}

} // namespace tocka::ClipboardFilter
