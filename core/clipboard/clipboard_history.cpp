#include "core/clipboard/clipboard_history.h"

#include <algorithm>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/foundation/decode_failure.h"
#include "core/foundation/json_writer.h"
#include "core/foundation/unicode_text.h"

namespace tocka {
namespace {

using nlohmann::json;

// The text with case folded (locale-independent, full folding: "ß" is "ss") and accents
// removed (canonical decomposition, then every nonspacing mark dropped), for substring search.
icu::UnicodeString folded(std::string_view text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) value = nfd->normalize(value, status);
    value.foldCase(U_FOLD_CASE_DEFAULT);
    // Folding can leave decomposable characters behind ("İ" folds to "i" and a combining dot).
    if (U_SUCCESS(status)) value = nfd->normalize(value, status);
    icu::UnicodeString result;
    for (int32_t i = 0; i < value.length();) {
        const UChar32 c = value.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) result.append(c);
        i += U16_LENGTH(c);
    }
    return result;
}

bool containsFolded(std::string_view haystack, const icu::UnicodeString& foldedQuery) {
    return folded(haystack).indexOf(foldedQuery) >= 0;
}

} // namespace

std::optional<std::size_t> ClipboardHistory::indexOfDuplicate(const ClipItem& item) const {
    const std::string key = item.dedupeKey();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].dedupeKey() == key) return i;
    return std::nullopt;
}

std::vector<ClipItem> ClipboardHistory::add(ClipItem item, int limit) {
    std::vector<ClipItem> removed;
    if (const std::optional<std::size_t> index = indexOfDuplicate(item)) {
        const ClipItem old = std::move(items[*index]);
        items.erase(items.begin() + std::ptrdiff_t(*index));
        item.pinned = item.pinned || old.pinned;
        if (item.kind == ClipItem::Kind::image) {
            const std::optional<std::string> newFile = item.storedImageFile();
            const std::optional<std::string> oldFile = old.storedImageFile();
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
    items.insert(items.begin(), std::move(item));
    std::vector<ClipItem> trimmed = trim(limit);
    removed.insert(removed.end(), std::make_move_iterator(trimmed.begin()), std::make_move_iterator(trimmed.end()));
    return removed;
}

std::vector<ClipItem> ClipboardHistory::trim(int limit) {
    std::vector<ClipItem> removed;
    for (std::size_t i = items.size(); i-- > 0;) {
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
    for (ClipItem& item : items) (includingPinned || !item.pinned ? removed : kept).push_back(std::move(item));
    items = std::move(kept);
    return removed;
}

std::vector<ClipItem> ClipboardHistory::search(std::string_view query) const {
    std::vector<const ClipItem*> ordered;
    ordered.reserve(items.size());
    for (const ClipItem& item : items)
        if (item.pinned) ordered.push_back(&item);
    for (const ClipItem& item : items)
        if (!item.pinned) ordered.push_back(&item);

    const std::string_view trimmedQuery = UnicodeText::trimmed(query);
    std::vector<ClipItem> result;
    if (trimmedQuery.empty()) {
        for (const ClipItem* item : ordered) result.push_back(*item);
        return result;
    }
    const icu::UnicodeString foldedQuery = folded(trimmedQuery);
    for (const ClipItem* item : ordered) {
        const std::string haystack = item->kind == ClipItem::Kind::text
                                         ? item->text.value_or(std::string())
                                         : item->title() + " " + item->sourceApp.value_or(std::string());
        if (containsFolded(haystack, foldedQuery) || (item->sourceApp && containsFolded(*item->sourceApp, foldedQuery)))
            result.push_back(*item);
    }
    return result;
}

std::optional<std::string> ClipboardHistory::encoded() const {
    json list = json::array();
    for (const ClipItem& item : items) {
        if (!ClipItem::formatDate(item.date)) return std::nullopt;
        list.push_back(item.toJson());
    }
    return writeJson(json{{"items", std::move(list)}});
}

std::optional<ClipboardHistory> ClipboardHistory::decoded(std::string_view bytes, std::string* error) {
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
    return history;
}

} // namespace tocka
