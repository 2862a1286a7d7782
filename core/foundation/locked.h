#pragma once
// A value guarded by one mutex. Each access holds the lock for exactly that access; nothing
// else happens under it. Not re-entrant: never touch the same box inside an access.

#include <mutex>
#include <utility>

namespace tocka {

template <typename T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T initial) : stored_(std::move(initial)) {}
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    T read() const {
        std::lock_guard guard(lock_);
        return stored_;
    }
    void write(T value) {
        std::lock_guard guard(lock_);
        stored_ = std::move(value);
    }
    // Reads the value in place; `fn` gets a const reference and its result is returned.
    template <typename Fn>
    decltype(auto) inspect(Fn&& fn) const {
        std::lock_guard guard(lock_);
        return std::forward<Fn>(fn)(std::as_const(stored_));
    }
    // Changes the value in place; `fn` gets a reference and its result is returned.
    template <typename Fn>
    decltype(auto) modify(Fn&& fn) {
        std::lock_guard guard(lock_);
        return std::forward<Fn>(fn)(stored_);
    }

private:
    mutable std::mutex lock_;
    T stored_{};
};

} // namespace tocka
