/*
 * Holds typed values in a sorted map, fills it from a JSON file at construction and writes the
 * whole map back after changes. A setter or remove() edits the map under the state lock, bumps a
 * generation counter if something really changed and wakes the writer thread. That thread, flush()
 * and the destructor all save through saveNow(), which compares generation counters to see whether
 * there is work. It copies the map under the state lock, then encodes and writes the copy without
 * it, so reads and writes of values don't wait for the disk. saveLock_ is taken before the state
 * lock, never the other way round.
 */
#include "core/foundation/defaults_store.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/foundation/atomic_file.h"
#include "core/foundation/base64.h"
#include "core/foundation/json_numbers.h"
#include "core/foundation/log.h"
#include "core/foundation/xdg_dirs.h"

namespace tocka {
namespace {

using nlohmann::json;

// ---- values ----

struct DataValue {
    std::string bytes;
    bool operator==(const DataValue&) const = default;
};
struct DateValue {
    Date date;
    bool operator==(const DateValue&) const = default;
};
// An entry we cannot read, kept exactly as it stood in the file.
struct RawValue {
    // Holds the whole entry, tag included, so encodeEntry can return it as it is. The typed
    // getters find no matching type here and give none, while contains() still reports the key.
    json raw;
    bool operator==(const RawValue&) const = default;
};
using Value = std::variant<DataValue, std::string, std::int64_t, double, bool, DateValue, RawValue>;

// Turns one file entry into a typed value and falls back to RawValue when the shape, the tag or
// the value's type doesn't fit, so a save doesn't drop what could not be read. For example
// {"bool": 1} stays raw, and {"date": 0} becomes 978307200 seconds since 1970.
Value decodeEntry(const json& entry) {
    if (!entry.is_object() || entry.size() != 1) return RawValue{entry};
    const auto first = entry.begin();
    const std::string& tag = first.key();
    const json& v = first.value();
    if (tag == "string" && v.is_string()) return v.get<std::string>();
    if (tag == "integer") {
        if (const std::optional<std::int64_t> whole = JsonNumbers::wholeNumber(v)) return *whole;
        return RawValue{entry};
    }
    if (tag == "double" && v.is_number()) return v.get<double>();
    if (tag == "bool" && v.is_boolean()) return v.get<bool>();
    if (tag == "date" && v.is_number()) return DateValue{fromReferenceDate(v.get<double>())};
    if (tag == "data" && v.is_string()) {
        if (auto bytes = Base64::decode(v.get_ref<const std::string&>())) return DataValue{std::move(*bytes)};
        return RawValue{entry};
    }
    // The bytes are rebuilt from the parsed value, so {"json": {"a": 1}} reads as {"a":1}, without
    // the space. A scalar under this tag stays raw, because encodeEntry uses the tag for objects
    // and arrays only.
    if (tag == "json" && (v.is_object() || v.is_array())) return DataValue{v.dump()};
    return RawValue{entry};
}

json encodeEntry(const Value& value) {
    struct Visitor {
        json operator()(const DataValue& d) const {
            // Bytes that are a JSON object or array stay readable in the file.
            if (!d.bytes.empty() && (d.bytes.front() == '{' || d.bytes.front() == '[' ||
                                     std::isspace((unsigned char)d.bytes.front()))) {
                // With exceptions off, bad input comes back as a discarded value. Bytes that
                // merely start like JSON, such as "[x", therefore fall through to base64.
                json parsed = json::parse(d.bytes, nullptr, false);
                if (!parsed.is_discarded() && (parsed.is_object() || parsed.is_array()))
                    return json{{"json", std::move(parsed)}};
            }
            return json{{"data", Base64::encode(d.bytes)}};
        }
        json operator()(const std::string& s) const { return json{{"string", s}}; }
        json operator()(std::int64_t i) const { return json{{"integer", i}}; }
        json operator()(double d) const { return json{{"double", d}}; }
        json operator()(bool b) const { return json{{"bool", b}}; }
        json operator()(const DateValue& d) const { return json{{"date", toReferenceDate(d.date)}}; }
        json operator()(const RawValue& r) const { return r.raw; }
    };
    return std::visit(Visitor{}, value);
}


} // namespace

// The store is clean while generation equals savedGeneration. After a failed save of generation 3,
// triedGeneration is 3 and savedGeneration is still lower: the writer sleeps until generation 4,
// but flush() or the destructor tries again.
struct DefaultsStore::State {
    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, Value, std::less<>> entries;
    std::uint64_t generation = 0;      // bumped by every change
    std::uint64_t savedGeneration = 0; // the generation on disk
    std::uint64_t triedGeneration = 0; // the generation of the last save attempt
    bool stopping = false;
    bool writable = true; // false when an unreadable file could not be moved aside

    // Returns a copy, since a reference into the map could be changed by another thread once the
    // lock is released.
    template <typename T>
    std::optional<T> get(std::string_view key) {
        std::lock_guard guard(lock);
        auto it = entries.find(key);
        if (it == entries.end()) return std::nullopt;
        if (const T* v = std::get_if<T>(&it->second)) return *v;
        return std::nullopt;
    }

    // Returns true when the stored value changed.
    template <typename T>
    bool set(std::string_view key, T&& value) {
        std::lock_guard guard(lock);
        auto it = entries.find(key);
        if (it == entries.end()) {
            entries.emplace(std::string(key), Value(std::in_place_type<std::decay_t<T>>, std::forward<T>(value)));
        } else {
            // An equal value of the same type leaves the generation alone and so causes no save.
            // Replacing integer 5 with double 5.0 does count as a change, because the stored type
            // differs.
            if (const auto* current = std::get_if<std::decay_t<T>>(&it->second); current && *current == value)
                return false;
            it->second.template emplace<std::decay_t<T>>(std::forward<T>(value));
        }
        ++generation;
        return true;
    }
};

DefaultsStore::DefaultsStore(std::filesystem::path path, TimeInterval debounce)
    : path_(std::move(path)), debounce_(debounce), state_(std::make_unique<State>()) {
    AtomicFile::removeLeftovers(path_);
    const AtomicFile::ReadResult file = AtomicFile::read(path_);
    using ReadOutcome = AtomicFile::ReadResult::Outcome;
    bool unreadable = file.outcome == ReadOutcome::failed;
    if (file.outcome == ReadOutcome::read) {
        json doc = json::parse(file.text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) {
            unreadable = true;
        } else {
            // Entries go into the map directly, not through set(), so both generations stay 0 and
            // loading alone triggers no save.
            for (auto& [key, entry] : doc.items()) state_->entries.emplace(key, decodeEntry(entry));
        }
    }
    if (unreadable) {
        if (auto aside = AtomicFile::moveAside(path_, Clock::system().now())) {
            logLine("user defaults file was unreadable; moved it to " + aside->string());
        } else {
            state_->writable = false;
            logLine("user defaults file " + path_.string() + " is unreadable and could not be moved aside (" +
                    std::strerror(errno) + "); changes will not be saved");
        }
    }
    // The thread starts last because writerLoop() uses the state at once, and the loading above
    // fills the map without taking the lock.
    writer_ = std::thread([this] { writerLoop(); });
}

DefaultsStore::~DefaultsStore() {
    {
        // Setting the flag under the lock keeps the writer from missing it between testing its
        // condition and going to sleep.
        std::lock_guard guard(state_->lock);
        state_->stopping = true;
    }
    state_->changed.notify_all();
    writer_.join();
    // Runs after the join, as the writer returns without saving when it is told to stop.
    saveNow();
}

std::filesystem::path DefaultsStore::defaultPath() { return XdgDirs::configHome() / "tocka" / "defaults.json"; }

std::shared_ptr<DefaultsStore> DefaultsStore::shared() {
    static std::mutex lock;
    static std::shared_ptr<DefaultsStore> store;
    std::lock_guard guard(lock);
    if (!store) store = std::make_shared<DefaultsStore>(defaultPath());
    return store;
}

std::optional<std::string> DefaultsStore::getData(std::string_view key) const {
    if (auto d = state_->get<DataValue>(key)) return std::move(d->bytes);
    return std::nullopt;
}
std::optional<std::string> DefaultsStore::getString(std::string_view key) const {
    return state_->get<std::string>(key);
}
std::optional<std::int64_t> DefaultsStore::getInteger(std::string_view key) const {
    return state_->get<std::int64_t>(key);
}
std::optional<double> DefaultsStore::getDouble(std::string_view key) const { return state_->get<double>(key); }
std::optional<bool> DefaultsStore::getBool(std::string_view key) const { return state_->get<bool>(key); }
std::optional<Date> DefaultsStore::getDate(std::string_view key) const {
    if (auto d = state_->get<DateValue>(key)) return d->date;
    return std::nullopt;
}

void DefaultsStore::setData(std::string_view key, std::string_view bytes) {
    if (state_->set(key, DataValue{std::string(bytes)})) markDirty();
}
void DefaultsStore::setString(std::string_view key, std::string_view value) {
    if (state_->set(key, std::string(value))) markDirty();
}
void DefaultsStore::setInteger(std::string_view key, std::int64_t value) {
    if (state_->set(key, value)) markDirty();
}
void DefaultsStore::setDouble(std::string_view key, double value) {
    if (state_->set(key, value)) markDirty();
}
void DefaultsStore::setBool(std::string_view key, bool value) {
    if (state_->set(key, value)) markDirty();
}
void DefaultsStore::setDate(std::string_view key, Date value) {
    if (state_->set(key, DateValue{value})) markDirty();
}

void DefaultsStore::remove(std::string_view key) {
    {
        std::lock_guard guard(state_->lock);
        auto it = state_->entries.find(key);
        // Removing an absent key changes nothing, so it must not bump the generation.
        if (it == state_->entries.end()) return;
        state_->entries.erase(it);
        ++state_->generation;
    }
    markDirty();
}

bool DefaultsStore::contains(std::string_view key) const {
    std::lock_guard guard(state_->lock);
    return state_->entries.find(key) != state_->entries.end();
}

std::vector<std::string> DefaultsStore::keysWithPrefix(std::string_view prefix) const {
    std::lock_guard guard(state_->lock);
    std::vector<std::string> keys;
    // Keys sharing a prefix are neighbours in the sorted map, so the scan starts at the first key
    // not below the prefix and ends at the first one without it. With "a", "a.x", "a.y" and "b",
    // the prefix "a." gives "a.x" and "a.y"; an empty prefix gives all keys.
    for (auto it = state_->entries.lower_bound(prefix); it != state_->entries.end() && it->first.starts_with(prefix); ++it)
        keys.push_back(it->first);
    return keys;
}

bool DefaultsStore::flush() { return saveNow(); }

// Call this after the generation was bumped under the lock; the writer rechecks the counters on
// waking and goes back to sleep if they are unchanged.
void DefaultsStore::markDirty() { state_->changed.notify_all(); }

void DefaultsStore::writerLoop() {
    State& s = *state_;
    const auto wait = std::chrono::duration<double>(debounce_);
    std::unique_lock lk(s.lock);
    for (;;) {
        // Sleep until there is something not yet tried (a failed save waits for the next change).
        s.changed.wait(lk, [&] { return s.stopping || s.generation != s.triedGeneration; });
        if (s.stopping) return;
        // Debounce: every newer change restarts the wait.
        std::uint64_t seen = s.generation;
        // True means a newer change or a stop, false means the wait ran out quietly. With a
        // debounce of 0.5, changes at 0.0, 0.3 and 0.6 seconds lead to one save at about 1.1.
        // Changes that keep arriving faster than that keep postponing the save.
        while (s.changed.wait_for(lk, wait, [&] { return s.stopping || s.generation != seen; })) {
            if (s.stopping) return; // the destructor saves
            seen = s.generation;
        }
        // saveNow() takes this same non-recursive lock, so holding it here would deadlock.
        lk.unlock();
        saveNow();
        lk.lock();
    }
}

bool DefaultsStore::saveNow() {
    // Held through the write, so two saves cannot overlap and an older snapshot cannot replace a
    // newer one on disk.
    std::lock_guard saving(saveLock_);
    State& s = *state_;
    std::map<std::string, Value, std::less<>> snapshot;
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(s.lock);
        // Recorded before the early returns and before the outcome is known; otherwise a store
        // that cannot save would keep the writer loop retrying without a new change.
        s.triedGeneration = s.generation;
        if (s.generation == s.savedGeneration) return true;
        if (!s.writable) return false;
        snapshot = s.entries;
        generation = s.generation;
    }

    // Starting from an object makes an empty store save as {}. A default json value would be
    // written as null, which the constructor treats as unreadable.
    json doc = json::object();
    for (const auto& [key, value] : snapshot) doc[key] = encodeEntry(value);
    // Invalid UTF-8 in a key or string is written as the replacement character, where the default
    // handler would throw.
    std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
    text += '\n';

    std::string folderError;
    if (path_.has_parent_path()) folderError = XdgDirs::createDirectory(path_.parent_path(), 0700);
    AtomicFile::Result result;
    if (folderError.empty()) {
        result = AtomicFile::write(path_, text, 0600);
    } else {
        result.ok = false;
        result.message = folderError;
    }
    if (!result.ok) {
        logLine("could not save the user defaults: " + result.message);
        return false;
    }
    std::lock_guard guard(s.lock);
    // Uses the generation of the snapshot, not the current one. If a setter moves 7 to 8 during
    // the write, 7 is recorded and the store stays dirty, so the writer saves again.
    s.savedGeneration = generation;
    return true;
}

} // namespace tocka
