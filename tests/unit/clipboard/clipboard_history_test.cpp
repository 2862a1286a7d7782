/*
 * Checks the clipboard history: adding with duplicate handling, trimming to a limit, edits by id,
 * searching, and the JSON form it is stored in. The items vector holds the newest entry first, and
 * the edits work on it directly. Calls that drop entries return them, which also tells the caller
 * which image files are no longer needed. Searching compares folded text; add() and decoded()
 * prepare it as a key on each entry, and entries without one are folded during the search. Several
 * tests fill items by hand, which skips the duplicate check, the trimming and the key.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "core/clipboard/clipboard_history.h"
#include "core/foundation/unicode_text.h"
#include "core/foundation/uuid.h"

namespace tocka {
namespace {

// Each call makes a new id, so two entries with the same text are duplicates by content but still
// distinct by id.
ClipItem text(const std::string& value, Date date = 1000, bool pinned = false,
              std::optional<std::string> sourceApp = std::nullopt) {
    ClipItem item = ClipItem::makeText(value, date, std::move(sourceApp));
    item.pinned = pinned;
    return item;
}

// The file name is taken unchecked, so a test can also plant a name that the store would refuse.
ClipItem image(const std::string& hash, std::optional<std::string> file, std::int64_t width = 640,
               std::int64_t height = 480, Date date = 1000) {
    ClipItem item;
    item.id = Uuid::random().text();
    item.kind = ClipItem::Kind::image;
    item.imageHash = hash;
    item.imageFile = std::move(file);
    item.imageWidth = width;
    item.imageHeight = height;
    item.date = date;
    return item;
}

// Reduces entries to readable strings for comparison, with the title standing for an image. Ids,
// dates and pins are lost here and need their own checks.
std::vector<std::string> texts(const std::vector<ClipItem>& items) {
    std::vector<std::string> result;
    for (const ClipItem& item : items) result.push_back(item.kind == ClipItem::Kind::text ? item.text.value_or("") : item.title());
    return result;
}

using Texts = std::vector<std::string>;

TEST(ClipboardHistory, AddingADuplicateMovesItUpWithTheNewValues) {
    ClipboardHistory history;
    history.add(text("alpha", 1), 1000);
    history.add(text("beta", 2), 1000);
    const ClipItem again = text("alpha", 3, false, "Terminal");
    // The older alpha is replaced, not kept beside the new one, and it is not reported as removed.
    // Before this call the order was beta, alpha.
    EXPECT_TRUE(history.add(again, 1000).empty());
    EXPECT_EQ(texts(history.items), (Texts{"alpha", "beta"}));
    EXPECT_EQ(history.items[0], again); // its id, date and source app

    // A duplicate of a pinned entry stays pinned.
    history.setPinned(again.id, true);
    history.add(text("alpha", 4), 1000);
    // The alpha just added was itself unpinned, so the pin was carried over from the entry it
    // replaced.
    EXPECT_TRUE(history.items[0].pinned);
    EXPECT_EQ(history.items[0].date, 4);

    // Exact comparison: case and whitespace count.
    history.add(text("alpha ", 5), 1000);
    history.add(text("Alpha", 6), 1000);
    EXPECT_EQ(texts(history.items), (Texts{"Alpha", "alpha ", "alpha", "beta"}));
}

// Both images have the same content, so one file is enough. The entry takes the new id and date
// but keeps the older file, and the newer file is handed back for deletion.
TEST(ClipboardHistory, AnImageDuplicateKeepsTheFirstFile) {
    const std::string older = ClipItem::newImageFileName();
    const std::string newer = ClipItem::newImageFileName();
    ClipboardHistory history;
    history.add(image("hash1", older), 1000);
    history.add(text("between"), 1000);

    const ClipItem again = image("hash1", newer, 640, 480, 2000);
    const std::vector<ClipItem> removed = history.add(again, 1000);
    // What comes back is not an entry that was in the list. It has the new id and date and names
    // the surplus file, but has no hash.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].id, again.id);
    EXPECT_EQ(removed[0].date, 2000);
    EXPECT_EQ(removed[0].imageFile, newer);
    EXPECT_EQ(removed[0].imageHash, std::nullopt);
    EXPECT_FALSE(removed[0].pinned);
    ASSERT_EQ(history.items.size(), 2u);
    EXPECT_EQ(history.items[0].id, again.id);
    EXPECT_EQ(history.items[0].imageFile, older);

    // The same file again: nothing to delete.
    EXPECT_TRUE(history.add(image("hash1", older), 1000).empty());
    // An older entry without a usable file: the new one gives up its file too, to be deleted.
    ClipboardHistory broken;
    // The name points outside the images folder, so it does not count as a file the entry owns.
    broken.add(image("hash2", "../elsewhere.png"), 1000);
    const std::vector<ClipItem> dropped = broken.add(image("hash2", newer), 1000);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].storedImageFile(), newer);
    // The merged entry ends up with neither the unusable name nor the new file, which was given up
    // above.
    EXPECT_EQ(broken.items[0].imageFile, std::nullopt);
}

TEST(ClipboardHistory, TrimmingDropsTheOldestUnpinned) {
    // Writes straight into items to reach exactly 1000 entries without trimming. The last
    // pinnedAtEnd entries are pinned: with 10, these are items 990 to 999. All dates are 0, so age
    // can only come from the position in the list.
    const auto full = [](int pinnedAtEnd) {
        ClipboardHistory history;
        for (int i = 0; i < 1000; ++i) history.items.push_back(text("item " + std::to_string(i), 0, i >= 1000 - pinnedAtEnd));
        return history;
    };
    {
        // The new entry makes 1001, one over the limit, and the last one goes.
        ClipboardHistory history = full(0);
        const std::vector<ClipItem> removed = history.add(text("new"), ClipboardLimits::maxItems);
        EXPECT_EQ(texts(removed), (Texts{"item 999"}));
        EXPECT_EQ(history.items.size(), 1000u);
        EXPECT_EQ(history.items.front().text, "new");
    }
    {
        // The ten entries at the end are pinned and skipped, so the search for a victim moving up
        // from the end stops at item 989.
        ClipboardHistory history = full(10);
        const std::vector<ClipItem> removed = history.add(text("new"), ClipboardLimits::maxItems);
        EXPECT_EQ(texts(removed), (Texts{"item 989"}));
        EXPECT_EQ(history.items.back().text, "item 999");
    }
    {
        // With a full list of pinned entries the new one is the sole unpinned entry, so add()
        // drops it again and returns it. A caller cannot assume that an added entry is in the list
        // afterwards.
        ClipboardHistory history = full(1000);
        const ClipItem added = text("new");
        const std::vector<ClipItem> removed = history.add(added, ClipboardLimits::maxItems);
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_EQ(removed[0], added);
        EXPECT_EQ(history.items.size(), 1000u);
    }
    {
        ClipboardHistory history;
        for (const bool pinned : {false, true, false, true}) history.items.push_back(text(pinned ? "p" : "u", 0, pinned));
        // A negative limit acts like 0. Pinned entries stay even when they alone exceed the limit,
        // so trimming does not guarantee the size; the second trim finds nothing it may remove.
        EXPECT_EQ(history.trim(-1).size(), 2u);
        EXPECT_EQ(texts(history.items), (Texts{"p", "p"}));
        EXPECT_TRUE(history.trim(0).empty());
    }
    {
        ClipboardHistory history;
        for (int i = 0; i < 5; ++i) history.items.push_back(text(std::to_string(i)));
        // Removal runs from the end, so the result is in reverse list order.
        EXPECT_EQ(texts(history.trim(2)), (Texts{"4", "3", "2"})); // oldest first
        EXPECT_EQ(texts(history.items), (Texts{"0", "1"}));
    }
}

TEST(ClipboardHistory, EditsByIdAndClearing) {
    ClipboardHistory history;
    const ClipItem p1 = text("P1", 1, true), u1 = text("U1", 2), p2 = text("P2", 3, true);
    history.items = {p1, u1, p2};

    const ClipboardHistory before = history;
    // An id that matches nothing, as when an entry has gone in the meantime, leaves the history
    // unchanged and raises no error.
    history.moveToTop("00000000-0000-4000-8000-000000000000", 9);
    history.setPinned("00000000-0000-4000-8000-000000000000", false);
    EXPECT_EQ(history.remove("00000000-0000-4000-8000-000000000000"), std::nullopt);
    EXPECT_EQ(history, before);

    // Moving up also sets the date to the one passed, so the list order and the dates stay in
    // step.
    history.moveToTop(p2.id, 50);
    EXPECT_EQ(texts(history.items), (Texts{"P2", "P1", "U1"}));
    EXPECT_EQ(history.items[0].date, 50);
    // Pinning sets the flag alone and leaves the position as it is. Putting pinned entries first
    // is done by the search.
    history.setPinned(u1.id, true);
    EXPECT_EQ(texts(history.items), (Texts{"P2", "P1", "U1"}));
    EXPECT_TRUE(history.items[2].pinned);
    history.setPinned(u1.id, false);
    EXPECT_EQ(history.remove(p1.id), p1);
    EXPECT_EQ(texts(history.items), (Texts{"P2", "U1"}));

    // p1, u1 and p2 are the untouched originals, so the new dates and pins from the edits above do
    // not carry over.
    history.items = {p1, u1, p2};
    // False spares pinned entries and true takes everything. Both return what was removed in list
    // order, unlike trim().
    EXPECT_EQ(texts(history.clear(false)), (Texts{"U1"}));
    EXPECT_EQ(texts(history.items), (Texts{"P1", "P2"}));
    history.items = {p1, u1, p2};
    EXPECT_EQ(texts(history.clear(true)), (Texts{"P1", "U1", "P2"}));
    EXPECT_TRUE(history.items.empty());
}

// Results show pinned entries first and keep the list order within each group. The query is
// trimmed, and a blank one finds everything. An entry matches by its text or its source app, and
// an image by its title, so "480" finds the image by its size.
TEST(ClipboardHistory, SearchIgnoresCaseAndAccents) {
    ClipboardHistory history;
    history.items = {
        text("meeting notes", 1, false, "Firefox"),
        text("Café au lait", 2),
        text("pinned STRASSE", 3, true),
        image("h1", ClipItem::newImageFileName(), 640, 480),
        text("see firefox docs", 4),
        text("résumé.pdf", 5, true, "Files"),
    };
    // The image helper takes no source app, so it is set here for the "gimp" query.
    history.items[3].sourceApp = "GIMP";
    const struct {
        const char* query;
        Texts found;
    } cases[] = {
        {"", {"pinned STRASSE", "résumé.pdf", "meeting notes", "Café au lait", "Image 640 \u00D7 480", "see firefox docs"}},
        {" \t\n ", {"pinned STRASSE", "résumé.pdf", "meeting notes", "Café au lait", "Image 640 \u00D7 480", "see firefox docs"}},
        {"FIREFOX", {"meeting notes", "see firefox docs"}},
        {"cafe", {"Café au lait"}},
        {"CAFÉ AU", {"Café au lait"}},
        {"  resume ", {"résumé.pdf"}},
        {"straße", {"pinned STRASSE"}},
        {"image", {"Image 640 \u00D7 480"}},
        {"480", {"Image 640 \u00D7 480"}},
        {"gimp", {"Image 640 \u00D7 480"}},
        {"files", {"résumé.pdf"}},
        {"nothing like it", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(texts(history.search(c.query)), c.found) << c.query;
    EXPECT_EQ(history.items.size(), 6u); // unchanged
}

// The folding every search once did to every entry: ICU over UTF-16, case folded, accents dropped.
icu::UnicodeString foldedEachTime(std::string_view text) {
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance, so it must not be deleted.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    value = nfd->normalize(value, status);
    // Full folding may lengthen the text: ß becomes ss and the ligature ﬁ becomes fi, which is why
    // "ß" finds both STRASSE and Straße.
    value.foldCase(U_FOLD_CASE_DEFAULT);
    value = nfd->normalize(value, status);
    icu::UnicodeString result;
    for (int32_t i = 0; i < value.length();) {
        const UChar32 c = value.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) result.append(c);
        // Steps by code point: an emoji takes two UTF-16 units, and stepping by one would read its
        // second half as a character of its own.
        i += U16_LENGTH(c);
    }
    return result;
}

// Compares three ways to the same answer, keys made by add(), keys made by decoding and folding at
// the search, with the reference above. The samples are chosen for ligatures, digraphs, final
// sigma, dotted I, full-width letters and composed against decomposed accents.
TEST(ClipboardHistory, KeysFoldedOnceFindWhatFoldingAtEachSearchFound) {
    const std::vector<std::string> haystacks{
        "Café au lait",  "CAFE AU LAIT",   "café noir", "Résumé.PDF",     "STRASSE",        "Straße",
        "ﬁnance ﬂow",    "FINANCE",        "ﬀ ligature",      "İstanbul",       "ISTANBUL",       "Ångström",
        "ΣΊΣΥΦΟΣ",       "σίσυφος",        "naïve",           "NAÏVE",          "Æsir Œuvre",     "Ｆｕｌｌ width",
        "ǅemal ǈubov",   "👍 looks good", "plain ascii Text", "mixed ASCII é",  "Ǆ",              "ŉ apostrophe",
    };
    const std::vector<std::string> queries{
        "cafe",   "CAFÉ",    "é",       "é", "resume",   "strasse", "ß",       "ss",    "fi",
        "ﬁ",      "finance", "FLOW",    "ff",      "istanbul", "i̇",       "İ",       "angstrom", "Å",
        "σισυφος", "ΣΊΣΥΦΟΣ", "ς",       "naive",   "ï",        "æsir",    "ae",      "œ",     "full",
        "ｆｕｌｌ", "ǆ",       "dž",      "lj",      "👍",       "ascii t", "ASCII É", "ŉ",     "ʼn",
        "nothing",
    };
    // Entries made by add() and read from a file both carry their keys; entries set by hand fold
    // at the search.
    ClipboardHistory added;
    for (std::size_t i = 0; i < haystacks.size(); ++i) added.add(text(haystacks[i], double(i)), 1000);
    for (const ClipItem& item : added.items) ASSERT_TRUE(item.searchKey) << *item.text;
    const std::optional<ClipboardHistory> loaded = ClipboardHistory::decoded(*added.encoded());
    ASSERT_TRUE(loaded);
    for (const ClipItem& item : loaded->items) ASSERT_TRUE(item.searchKey) << *item.text;
    ClipboardHistory byHand;
    byHand.items = added.items;
    // Clearing the copied keys forces the slower path. Without this the third history would just
    // repeat the first.
    for (ClipItem& item : byHand.items) item.searchKey = {};

    for (const std::string& query : queries) {
        // The query is trimmed before folding because search() ignores surrounding whitespace too.
        const icu::UnicodeString foldedQuery = foldedEachTime(UnicodeText::trimmed(query));
        Texts expected;
        // Collecting in list order gives the order search() should return, as nothing here is
        // pinned.
        for (const ClipItem& item : added.items)
            if (foldedEachTime(*item.text).indexOf(foldedQuery) >= 0) expected.push_back(*item.text);
        EXPECT_EQ(texts(added.search(query)), expected) << query;
        EXPECT_EQ(texts(loaded->search(query)), expected) << query;
        EXPECT_EQ(texts(byHand.search(query)), expected) << query;
    }
    // The table reaches both sides: folding finds more than bytes would, and not everything.
    EXPECT_EQ(texts(added.search("ß")).size(), 2u);
    EXPECT_EQ(texts(added.search("nothing")).size(), 0u);
}

TEST(ClipboardHistory, ASearchGivesUpOnceSupersededAndKeysAreSharedByCopies) {
    ClipboardHistory history;
    // Three texts of about 1 MB each: the search looks at `superseded` between them.
    for (char c : {'a', 'b', 'c'}) history.add(text(std::string(1 << 20, c) + " Needle"), 1000);
    const ClipSearchIndex index = history.searchIndex();
    EXPECT_EQ(index.matching("needle"), (std::vector<std::size_t>{0, 1, 2}));
    // The callback reports true on its second call. The count staying at 2 shows that the search
    // stops asking and gives up at once.
    int looks = 0;
    // An abandoned search returns nothing at all, which the caller can tell from an empty list,
    // the answer when no entry matches.
    EXPECT_EQ(index.matching("needle", [&] { return ++looks >= 2; }), std::nullopt);
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(index.matching("needle", [] { return false; }), (std::vector<std::size_t>{0, 1, 2}));

    // A copy of the history (the panel's index, a save's snapshot) shares the folded texts.
    const ClipboardHistory copy = history;
    // Equal pointers prove that the folded text is shared, not copied. With texts of 1 MB, a copy
    // for each index or snapshot would be costly.
    EXPECT_EQ(copy.items[0].searchKey.haystack.get(), history.items[0].searchKey.haystack.get());
    EXPECT_EQ(index.entries[0].key.haystack.get(), history.items[0].searchKey.haystack.get());
    // Pinning and moving keep the key; the display order puts the pinned entry first.
    history.setPinned(history.items[2].id, true);
    // The list was c, b, a with a now pinned. Moving b up gives b, c, a, so the display order with
    // the pinned entry first is positions 2, 0, 1.
    history.moveToTop(history.items[1].id, 5000);
    EXPECT_EQ(history.searchPositions(""), (std::vector<std::size_t>{2, 0, 1}));
    for (const ClipItem& item : history.items) EXPECT_TRUE(item.searchKey);
}

// The stored form is one line of JSON: the newline in the text is escaped, slashes are written as
// \/ and absent members are left out rather than set to null. The dates used are whole seconds,
// since a fraction would be lost and the histories would differ.
TEST(ClipboardHistory, FileRoundTripAndFailures) {
    ClipboardHistory history;
    history.items = {text("a/b \"quoted\"\n\u00e9", 1741356309, true, "Kate"), image("abc", ClipItem::newImageFileName())};
    const std::optional<std::string> bytes = history.encoded();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->find('\n'), std::string::npos); // compact
    EXPECT_NE(bytes->find(R"("date":"2025-03-07T14:05:09Z")"), std::string::npos);
    EXPECT_NE(bytes->find(R"(a\/b)"), std::string::npos);
    EXPECT_EQ(bytes->find("imageFile\":null"), std::string::npos);
    EXPECT_EQ(ClipboardHistory::decoded(*bytes), history);

    ClipboardHistory unwritable;
    // One date that cannot be written makes the whole encoding fail, so the caller gets no file
    // content with an entry missing.
    unwritable.items = {text("x", std::nan(""))};
    EXPECT_EQ(unwritable.encoded(), std::nullopt);

    // The smallest entry that decodes. Even the text may be absent, so the refusals below come
    // from what is changed around it or in it.
    const std::string good = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"text","date":"2025-03-07T14:05:09Z","pinned":false})";
    EXPECT_TRUE(ClipboardHistory::decoded(R"({"items":[)" + good + "]}"));
    // Decoding is all or nothing: a valid entry followed by one of unknown kind gives no history
    // at all. The last case lacks the closing brace, as a file cut short would.
    for (const std::string& bad : {
             std::string("not json"), std::string("{}"), std::string(R"({"items":{}})"), std::string("[]"),
             R"({"items":[)" + good + R"(,{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"file","date":"2025-03-07T14:05:09Z","pinned":false}]})",
             std::string(R"({"items":[{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"text","date":"2025-03-07T14:05:09.250Z","pinned":false}]})"),
             R"({"items":[)" + good + "]",
         }) {
        std::string error;
        EXPECT_EQ(ClipboardHistory::decoded(bad, &error), std::nullopt) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

} // namespace
} // namespace tocka
