#pragma once
// The user defaults: one typed key-value file, $XDG_CONFIG_HOME/tocka/defaults.json (0600, in a
// 0700 folder). Held in memory under a lock so any thread may read and write; changes are saved
// atomically by a debounced save on a small writer thread, by flush() and by the destructor.
//
// File format: a JSON object, key -> a one-key object tagged by type:
//   {"string": "..."}  {"integer": 5}  {"double": 0.5}  {"bool": true}
//   {"date": <seconds since 2001-01-01 UTC>}  {"data": "<base64>"}
//   {"json": <value>}  data whose bytes are a JSON object or array, kept readable in the file;
//                      reading it gives the compact encoding of that value.
// Entries with a tag we do not know are kept as they are and written back unchanged.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/foundation/clock.h"

namespace tocka {

class DefaultsStore {
public:
    // Seconds between the last change and its save.
    static constexpr TimeInterval kDefaultDebounce = 0.5;

    // Opens (or starts) the store at `path`; an unreadable file is moved aside and the store
    // starts empty. Nothing is written until something changes.
    explicit DefaultsStore(std::filesystem::path path, TimeInterval debounce = kDefaultDebounce);
    // Saves pending changes, then stops the writer thread.
    ~DefaultsStore();
    DefaultsStore(const DefaultsStore&) = delete;
    DefaultsStore& operator=(const DefaultsStore&) = delete;

    // $XDG_CONFIG_HOME/tocka/defaults.json
    static std::filesystem::path defaultPath();
    // The process's one store over defaultPath(), made on first use. Every user of the defaults
    // file shares it: two stores over one file would overwrite each other's saves.
    static std::shared_ptr<DefaultsStore> shared();

    // Typed reads: none when the key is absent or holds a value of another type.
    std::optional<std::string> getData(std::string_view key) const; // bytes
    std::optional<std::string> getString(std::string_view key) const;
    std::optional<std::int64_t> getInteger(std::string_view key) const;
    std::optional<double> getDouble(std::string_view key) const;
    std::optional<bool> getBool(std::string_view key) const;
    std::optional<Date> getDate(std::string_view key) const;

    void setData(std::string_view key, std::string_view bytes);
    void setString(std::string_view key, std::string_view value);
    void setInteger(std::string_view key, std::int64_t value);
    void setDouble(std::string_view key, double value);
    void setBool(std::string_view key, bool value);
    void setDate(std::string_view key, Date value);

    void remove(std::string_view key);
    bool contains(std::string_view key) const;
    // The keys that begin with `prefix`, in order.
    std::vector<std::string> keysWithPrefix(std::string_view prefix) const;

    // Writes pending changes now and waits for the write. Returns false when the write failed
    // (the store stays dirty, so a later save retries).
    bool flush();

    const std::filesystem::path& path() const { return path_; }

private:
    struct State;
    void markDirty();
    void writerLoop();
    bool saveNow(); // takes the save lock

    std::filesystem::path path_;
    TimeInterval debounce_;
    std::unique_ptr<State> state_;
    std::mutex saveLock_; // one writer of the file at a time
    std::thread writer_;
};

} // namespace tocka
