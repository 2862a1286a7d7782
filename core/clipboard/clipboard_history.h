#pragma once
// The clipboard history: entries newest first, with the rules for duplicates, pinning, trimming
// and searching, and its JSON form (the file "clipboard.json": {"items": [...]}, compact).
// Plain value; no files, no pasteboard, no threads.
//
// Operations that drop entries return them, so the caller can delete the image files they name
// (through ClipItem::storedImageFile, never `imageFile` directly).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/clip_item.h"

namespace tocka {

// What a search needs of a history, in its display order: each entry's position in the history and
// its folded search text (shared with the entry, so a copy is cheap and can be searched on another
// thread while the history changes).
struct ClipSearchIndex {
    struct Entry {
        std::size_t position = 0;
        ClipSearchKey key;
    };
    std::vector<Entry> entries;

    // The positions of the entries matching the query (see ClipboardHistory::search), in display
    // order. `superseded` is asked now and then; once it says true the search gives up with none.
    std::optional<std::vector<std::size_t>> matching(std::string_view query,
                                                     const std::function<bool()>& superseded = {}) const;
};

struct ClipboardHistory {
    // Newest first; index 0 is the top.
    std::vector<ClipItem> items;

    bool operator==(const ClipboardHistory&) const = default;

    // The index of the first entry with the same ClipItem::dedupeKey, or none.
    std::optional<std::size_t> indexOfDuplicate(const ClipItem& item) const;

    // Puts the entry on top. A duplicate already in the list leaves it; the new entry keeps its
    // own id, date and source app and is pinned when either was. When an image duplicate names
    // another file, the new entry takes over the older file and the returned list holds a
    // placeholder (the new entry's id, date and file name, nothing else) for the new,
    // redundant file. Then trim(limit). Returns the placeholder and the trimmed entries.
    std::vector<ClipItem> add(ClipItem item, int limit);

    // Removes unpinned entries from the oldest end until at most `limit` remain or none is left
    // to remove; pinned entries stay even beyond the limit; a negative limit removes every
    // unpinned entry. Returns the removed entries, oldest first.
    std::vector<ClipItem> trim(int limit);

    // Moves the entry with that id to the top with the new date; nothing for an unknown id.
    void moveToTop(std::string_view id, Date date);
    // Sets the entry's pinned flag where it stands; nothing for an unknown id.
    void setPinned(std::string_view id, bool pinned);
    // Removes the entry with that id and returns it; none (and no change) for an unknown id.
    std::optional<ClipItem> remove(std::string_view id);
    // Removes the unpinned entries (and the pinned ones too when `includingPinned`); returns the
    // removed entries in their list order.
    std::vector<ClipItem> clear(bool includingPinned);

    // The display order (pinned entries, then the others, each group in list order), keeping
    // only entries that match the query when it has more than whitespace. A match is a
    // substring of the text (an image's title and source app) or of the source app, ignoring
    // case and accents with no locale rules: "CAFE" finds "café".
    std::vector<ClipItem> search(std::string_view query) const;
    // The same search as positions into `items`.
    std::vector<std::size_t> searchPositions(std::string_view query) const;
    // The entries in display order with their search keys (an entry added by hand, without one,
    // is folded here).
    ClipSearchIndex searchIndex() const;
    // Gives every entry without a search key its key; add() and decoded() do it for theirs.
    void makeSearchKeys();

    // The compact JSON of "clipboard.json"; none when a date cannot be written (outside the
    // years 1...9999, or not a number).
    std::optional<std::string> encoded() const;
    // Strict: a JSON object with an "items" array of valid entries (ClipItem::fromJson). Any
    // fault fails the whole history; `error` says what.
    static std::optional<ClipboardHistory> decoded(std::string_view bytes, std::string* error = nullptr);
};

} // namespace tocka
