/*
 * Keeps clipboard entries newest first, replaces duplicates, trims old entries, searches the list
 * and converts it to and from JSON. A new entry goes through add, which removes an earlier
 * duplicate, puts the entry at index 0 and then trims. A search first builds an index of positions
 * and shared folded texts in display order, and matching then works on that index alone. The
 * positions it yields refer to `items` as it stood when the index was built, so they must be used
 * before the list changes.
 */
#include "core/clipboard/clipboard_history.h"

#include <string.h>

#include <algorithm>

#include "core/foundation/decode_failure.h"
#include "core/foundation/json_writer.h"
#include "core/foundation/unicode_text.h"

namespace tocka {
namespace {

using nlohmann::json;

// True when `needle` occurs in `haystack` (glibc's memmem: linear, and fast on long texts).
bool contains(const std::string& haystack, const std::string& needle) {
    // Bytes are compared as they stand, so both strings must already be folded the same way.
    return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// An entry's text as a view: absent is empty.
std::string_view textOf(const ClipItem& item) { return item.text ? std::string_view(*item.text) : std::string_view(); }

} // namespace

std::optional<std::size_t> ClipboardHistory::indexOfDuplicate(const ClipItem& item) const {
    // Texts are compared in place: building every entry's key would copy the whole history.
    if (item.kind == ClipItem::Kind::text) {
        const std::string_view text = textOf(item);
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == ClipItem::Kind::text && textOf(items[i]) == text) return i;
        return std::nullopt;
    }
    // Image keys are built from a hash, a file name or an id, so making one per image entry costs
    // little.
    const std::string key = item.dedupeKey();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].kind == ClipItem::Kind::image && items[i].dedupeKey() == key) return i;
    return std::nullopt;
}

std::vector<ClipItem> ClipboardHistory::add(ClipItem item, int limit) {
    std::vector<ClipItem> removed;
    if (const std::optional<std::size_t> index = indexOfDuplicate(item)) {
        // Taken out before the erase, because its pin and file name are still needed below.
        const ClipItem old = std::move(items[*index]);
        items.erase(items.begin() + std::ptrdiff_t(*index));
        // Copying a pinned entry's content again must not lose the pin, or the next trim could
        // drop it.
        item.pinned = item.pinned || old.pinned;
        if (item.kind == ClipItem::Kind::image) {
            const std::optional<std::string> newFile = item.storedImageFile();
            const std::optional<std::string> oldFile = old.storedImageFile();
            // If the new item names file N and the old entry file O, the placeholder hands N back
            // to the caller and the entry goes on with O. With equal names nothing is handed back,
            // since deleting that file would take it from the surviving entry.
            if (newFile != oldFile) {
                ClipItem placeholder;
                placeholder.id = item.id;
                placeholder.kind = ClipItem::Kind::image;
                placeholder.date = item.date;
                placeholder.imageFile = newFile;
                removed.push_back(std::move(placeholder));
            }
            // The surviving entry keeps the file stored first.
            item.imageFile = oldFile;
        }
    }
    if (!item.searchKey) item.searchKey = ClipSearchKey::of(item);
    items.insert(items.begin(), std::move(item));
    // The new entry is already counted here. With a limit of 2 and two pinned entries below it, an
    // unpinned newcomer is itself trimmed and returned.
    std::vector<ClipItem> trimmed = trim(limit);
    removed.insert(removed.end(), std::make_move_iterator(trimmed.begin()), std::make_move_iterator(trimmed.end()));
    return removed;
}

std::vector<ClipItem> ClipboardHistory::trim(int limit) {
    std::vector<ClipItem> removed;
    // Walking from the end keeps the lower indexes valid after each erase. For A, B (pinned), C, D
    // and a limit of 2, D and C go, then the size is 2 and the loop stops with A and B.
    for (std::size_t i = items.size(); i-- > 0;) {
        // The sign is tested before the cast, because a negative limit would turn into a huge size
        // and end the trimming at once.
        if (limit >= 0 && items.size() <= std::size_t(limit)) break;
        if (items[i].pinned) continue;
        removed.push_back(std::move(items[i]));
        items.erase(items.begin() + std::ptrdiff_t(i));
    }
    return removed;
}

void ClipboardHistory::moveToTop(std::string_view id, Date date) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const ClipItem& item) { return item.id == id; });
    if (it == items.end()) return;
    // Moved into a local first, since the erase destroys the element and invalidates the iterator.
    ClipItem item = std::move(*it);
    items.erase(it);
    item.date = date;
    items.insert(items.begin(), std::move(item));
}

void ClipboardHistory::setPinned(std::string_view id, bool pinned) {
    for (ClipItem& item : items)
        if (item.id == id) {
            item.pinned = pinned;
            return;
        }
}

std::optional<ClipItem> ClipboardHistory::remove(std::string_view id) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const ClipItem& item) { return item.id == id; });
    if (it == items.end()) return std::nullopt;
    ClipItem item = std::move(*it);
    items.erase(it);
    return item;
}

std::vector<ClipItem> ClipboardHistory::clear(bool includingPinned) {
    std::vector<ClipItem> removed;
    std::vector<ClipItem> kept;
    // Entries are moved into one of two lists in a single pass, so both keep their order; `items`
    // holds only moved-from entries until it is replaced by `kept`.
    for (ClipItem& item : items) (includingPinned || !item.pinned ? removed : kept).push_back(std::move(item));
    items = std::move(kept);
    return removed;
}

ClipSearchIndex ClipboardHistory::searchIndex() const {
    ClipSearchIndex index;
    index.entries.reserve(items.size());
    // One pass per group gives the display order without sorting: for A, B (pinned), C the
    // positions come out as 1, 0, 2.
    for (const bool pinnedGroup : {true, false})
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].pinned == pinnedGroup)
                index.entries.push_back({i, items[i].searchKey ? items[i].searchKey : ClipSearchKey::of(items[i])});
    return index;
}

void ClipboardHistory::makeSearchKeys() {
    for (ClipItem& item : items)
        if (!item.searchKey) item.searchKey = ClipSearchKey::of(item);
}

std::optional<std::vector<std::size_t>> ClipSearchIndex::matching(std::string_view query,
                                                                  const std::function<bool()>& superseded) const {
    std::vector<std::size_t> positions;
    positions.reserve(entries.size());
    const std::string_view trimmedQuery = UnicodeText::trimmed(query);
    // A blank query matches everything and returns before `superseded` is ever asked.
    if (trimmedQuery.empty()) {
        for (const Entry& entry : entries) positions.push_back(entry.position);
        return positions;
    }
    const std::string folded = ClipSearchKey::folded(trimmedQuery);
    // How many bytes are searched between two looks at `superseded`.
    constexpr std::size_t kBytesBetweenLooks = std::size_t{1} << 20;
    std::size_t sinceLook = 0;
    for (const Entry& entry : entries) {
        // The count is checked between entries, so a single long text is always searched to its
        // end. The first look comes once at least 1,048,576 bytes have been searched.
        if (superseded && sinceLook >= kBytesBetweenLooks) {
            if (superseded()) return std::nullopt;
            sinceLook = 0;
        }
        const std::string& haystack = *entry.key.haystack;
        sinceLook += haystack.size();
        if (contains(haystack, folded) || (entry.key.sourceApp && contains(*entry.key.sourceApp, folded)))
            positions.push_back(entry.position);
    }
    // Asked once more at the end, so a short search that never reached the byte count also gives
    // up when it is outdated.
    if (superseded && superseded()) return std::nullopt;
    return positions;
}

std::vector<std::size_t> ClipboardHistory::searchPositions(std::string_view query) const {
    // Dereferencing is sound because matching returns none only when a `superseded` callback says
    // true, and none is passed here.
    return std::move(*searchIndex().matching(query));
}

std::vector<ClipItem> ClipboardHistory::search(std::string_view query) const {
    std::vector<ClipItem> result;
    for (const std::size_t position : searchPositions(query)) result.push_back(items[position]);
    return result;
}

std::optional<std::string> ClipboardHistory::encoded() const {
    json list = json::array();
    for (const ClipItem& item : items) {
        // Checked before toJson, so one unwritable date makes the whole encoding none instead of
        // leaving that entry out.
        if (!ClipItem::formatDate(item.date)) return std::nullopt;
        list.push_back(item.toJson());
    }
    return writeJson(json{{"items", std::move(list)}});
}

std::optional<ClipboardHistory> ClipboardHistory::decoded(std::string_view bytes, std::string* error) {
    // With exceptions off, a syntax error yields a discarded value, which has to be tested before
    // the document is used.
    const json document = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return decodeFailed(error, "the file is not valid JSON");
    if (!document.is_object()) return decodeFailed(error, "the file is not a JSON object");
    const auto list = document.find("items");
    if (list == document.end() || !list->is_array()) return decodeFailed(error, "the file has no \"items\" array");
    ClipboardHistory history;
    history.items.reserve(list->size());
    for (const json& element : *list) {
        std::optional<ClipItem> item = ClipItem::fromJson(element, error);
        if (!item) return std::nullopt;
        history.items.push_back(std::move(*item));
    }
    history.makeSearchKeys();
    return history;
}

} // namespace tocka
