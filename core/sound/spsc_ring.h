#pragma once
// A fixed-capacity ring for exactly one producer thread and one consumer thread. Neither side
// ever blocks, locks or allocates after construction, so the audio thread can sit on either end.
// The read and write counters only grow; their difference is the number of readable items.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace tocka {

template <typename T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "ring items are copied with plain stores");

public:
    // The capacity is rounded up to a power of two.
    explicit SpscRing(std::size_t capacity) {
        std::size_t rounded = 1;
        while (rounded < capacity) rounded <<= 1;
        capacity_ = rounded;
        mask_ = rounded - 1;
        items_ = std::make_unique<T[]>(rounded);
    }
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t capacity() const { return capacity_; }

    // Producer side. False (and nothing written) when the ring is full.
    bool push(const T& item) { return pushAll(&item, 1); }

    // Producer side: writes all `count` items or none of them.
    bool pushAll(const T* items, std::size_t count) {
        const std::uint64_t write = write_.load(std::memory_order_relaxed);
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        if (capacity_ - static_cast<std::size_t>(write - read) < count) return false;
        copyIn(write, items, count);
        write_.store(write + count, std::memory_order_release);
        return true;
    }

    // Producer side: room for this many items now (at least; the consumer may free more).
    std::size_t writable() const {
        return capacity_ - static_cast<std::size_t>(write_.load(std::memory_order_relaxed) -
                                                    read_.load(std::memory_order_acquire));
    }

    // Consumer side. False when the ring is empty.
    bool pop(T& item) { return popExactly(&item, 1); }

    // Consumer side: the oldest item without taking it. False when the ring is empty.
    bool peek(T& item) const {
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        if (write_.load(std::memory_order_acquire) == read) return false;
        item = items_[static_cast<std::size_t>(read) & mask_];
        return true;
    }

    // Consumer side: takes exactly `count` items, or nothing when fewer are readable.
    bool popExactly(T* items, std::size_t count) {
        const std::uint64_t read = read_.load(std::memory_order_relaxed);
        const std::uint64_t write = write_.load(std::memory_order_acquire);
        if (static_cast<std::size_t>(write - read) < count) return false;
        copyOut(read, items, count);
        read_.store(read + count, std::memory_order_release);
        return true;
    }

    // Consumer side: drops everything readable now.
    void discardAll() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

    // Consumer side: the number of items readable now.
    std::size_t readable() const {
        return static_cast<std::size_t>(write_.load(std::memory_order_acquire) -
                                        read_.load(std::memory_order_relaxed));
    }

    // Consumer side: how many items were ever taken (popped or discarded).
    std::uint64_t readCount() const { return read_.load(std::memory_order_relaxed); }
    // Producer side: how many items were ever written.
    std::uint64_t writeCount() const { return write_.load(std::memory_order_relaxed); }

private:
    void copyIn(std::uint64_t at, const T* items, std::size_t count) {
        const std::size_t start = static_cast<std::size_t>(at) & mask_;
        const std::size_t first = std::min(count, capacity_ - start);
        std::copy_n(items, first, items_.get() + start);
        std::copy_n(items + first, count - first, items_.get());
    }
    void copyOut(std::uint64_t at, T* items, std::size_t count) const {
        const std::size_t start = static_cast<std::size_t>(at) & mask_;
        const std::size_t first = std::min(count, capacity_ - start);
        std::copy_n(items_.get() + start, first, items);
        std::copy_n(items_.get(), count - first, items + first);
    }

    std::size_t capacity_ = 0;
    std::size_t mask_ = 0;
    std::unique_ptr<T[]> items_;
    alignas(64) std::atomic<std::uint64_t> write_{0};
    alignas(64) std::atomic<std::uint64_t> read_{0};
};

} // namespace tocka
