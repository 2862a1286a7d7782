#pragma once
// A move-only job of no arguments whose callable lives inside the object: building, moving and
// running one never touches the heap. Used where a thread that must not allocate hands work to
// another queue (the tap thread's hold timers and main-thread dispatches).

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace tocka {

class SmallJob {
public:
    // Room for a few pointers and numbers: a shared pointer, two coordinates and some flags.
    static constexpr std::size_t kCapacity = 64;

    SmallJob() noexcept = default;

    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, SmallJob> && std::is_invocable_r_v<void, std::decay_t<F>&>)
    SmallJob(F&& fn) { // NOLINT: implicit on purpose, so lambdas pass as jobs
        using Fn = std::decay_t<F>;
        static_assert(sizeof(Fn) <= kCapacity, "the job's captures do not fit in a SmallJob");
        static_assert(alignof(Fn) <= alignof(std::max_align_t), "over-aligned job");
        static_assert(std::is_nothrow_move_constructible_v<Fn>, "a job must move without throwing");
        ::new (static_cast<void*>(storage_)) Fn(std::forward<F>(fn));
        ops_ = &kOps<Fn>;
    }

    SmallJob(SmallJob&& other) noexcept { takeFrom(other); }
    SmallJob& operator=(SmallJob&& other) noexcept {
        if (this != &other) {
            reset();
            takeFrom(other);
        }
        return *this;
    }
    SmallJob(const SmallJob&) = delete;
    SmallJob& operator=(const SmallJob&) = delete;
    ~SmallJob() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }

    // Runs the job; nothing for an empty one. The job stays and may run again.
    void operator()() {
        if (ops_) ops_->invoke(storage_);
    }

    // Destroys the callable (and what it captured); the job becomes empty.
    void reset() noexcept {
        if (ops_) {
            ops_->destroy(storage_);
            ops_ = nullptr;
        }
    }

private:
    struct Ops {
        void (*invoke)(void*);
        void (*move)(void* to, void* from) noexcept; // move-constructs and destroys the source
        void (*destroy)(void*) noexcept;
    };

    template <typename Fn>
    static constexpr Ops kOps{
        [](void* p) { (*static_cast<Fn*>(p))(); },
        [](void* to, void* from) noexcept {
            ::new (to) Fn(std::move(*static_cast<Fn*>(from)));
            static_cast<Fn*>(from)->~Fn();
        },
        [](void* p) noexcept { static_cast<Fn*>(p)->~Fn(); },
    };

    void takeFrom(SmallJob& other) noexcept {
        if (other.ops_) {
            other.ops_->move(storage_, other.storage_);
            ops_ = other.ops_;
            other.ops_ = nullptr;
        }
    }

    alignas(std::max_align_t) unsigned char storage_[kCapacity];
    const Ops* ops_ = nullptr;
};

} // namespace tocka
