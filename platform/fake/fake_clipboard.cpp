/*
 * Keeps the contents in memory under two locks, one for the contents and the fetch record, one for
 * the hold. Reads wait out the hold before taking the content lock, so a write can land meanwhile
 * and the read then returns the new contents.
 */
#include "platform/fake/fake_clipboard.h"

namespace tocka {

void FakeClipboard::holdReads(bool hold) {
    {
        std::lock_guard guard(holdLock_);
        held_ = hold;
    }
    released_.notify_all();
}

int FakeClipboard::readsHeld() const {
    std::lock_guard guard(holdLock_);
    return readsHeld_;
}

void FakeClipboard::waitWhileHeld() const {
    std::unique_lock guard(holdLock_);
    ++readsHeld_;
    // Waiting releases holdLock_, so holdReads() and readsHeld() still get through.
    released_.wait(guard, [this] { return !held_; });
    --readsHeld_;
}

std::optional<QByteArray> FakeClipboard::data(const QString& format) const {
    waitWhileHeld();
    std::lock_guard guard(lock_);
    // Recorded before the lookup, so declined and absent formats count as asked for too.
    fetched_.append(format);
    if (unreadable_.contains(format) || unanswered_.contains(format)) return std::nullopt;
    auto it = formats_.find(format);
    if (it == formats_.end()) return std::nullopt;
    return it.value();
}

ClipboardContents FakeClipboard::contents() const {
    waitWhileHeld();
    std::lock_guard guard(lock_);
    ClipboardContents out;
    for (auto it = formats_.begin(); it != formats_.end(); ++it) {
        if (unanswered_.contains(it.key())) {
            // What was read so far is kept: with a, b, c and b unanswered, only a is returned.
            out.complete = false;
            break;
        }
        fetched_.append(it.key());
        if (!unreadable_.contains(it.key())) out.formats.insert(it.key(), it.value());
    }
    return out;
}

bool FakeClipboard::write(const ClipboardFormats& formats) {
    std::lock_guard guard(lock_);
    if (refusesWrites_) return false;
    writes_.push_back(formats);
    formats_ = formats;
    ++changeCount_;
    return true;
}

void FakeClipboard::copyFromElsewhere(const ClipboardFormats& formats) {
    std::lock_guard guard(lock_);
    formats_ = formats;
    ++changeCount_;
}

} // namespace tocka
