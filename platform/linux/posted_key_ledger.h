#pragma once
// The keys tocka posted itself through XTest, kept for a moment so that the key tap can tell them
// from the keys another client posted (xdotool, an on-screen keyboard): X marks both as coming
// from the XTEST device and carries nothing of ours in the event. The poster notes each key press
// before sending it; the tap consumes the first matching note when the press comes back. Notes
// expire after `kLifetime`, so a press the server swallowed never hides a later one for long.
// Only key codes and times are kept, in memory, never the characters.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>

namespace tocka {

class PostedKeyLedger {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLifetime{2000};
    static constexpr std::size_t kCapacity = 256; // more unmatched presses than this: oldest forgotten

    static PostedKeyLedger& shared() {
        static PostedKeyLedger ledger;
        return ledger;
    }

    // Before posting a press of the X key code. Any thread.
    void notePosted(int xKeycode, Clock::time_point now = Clock::now()) {
        std::lock_guard guard(lock_);
        Entry& slot = entries_[next_];
        slot = {xKeycode, now};
        next_ = (next_ + 1) % kCapacity;
    }

    // A synthetic press of the X key code arrived: true (and the note is used up) when tocka posted
    // it within the lifetime. Any thread; no allocation.
    bool consume(int xKeycode, Clock::time_point now = Clock::now()) {
        std::lock_guard guard(lock_);
        Entry* oldest = nullptr;
        for (Entry& entry : entries_) {
            if (entry.keycode != xKeycode || now - entry.at > kLifetime || entry.at > now) continue;
            if (!oldest || entry.at < oldest->at) oldest = &entry;
        }
        if (!oldest) return false;
        oldest->keycode = 0;
        return true;
    }

    void clear() {
        std::lock_guard guard(lock_);
        entries_.fill({});
        next_ = 0;
    }

private:
    struct Entry {
        int keycode = 0; // 0: empty (X key codes start at 8)
        Clock::time_point at{};
    };
    std::mutex lock_;
    std::array<Entry, kCapacity> entries_{};
    std::size_t next_ = 0;
};

} // namespace tocka
