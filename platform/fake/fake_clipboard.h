#pragma once
// Clipboard for tests and headless runs: an in-memory clipboard; tests play other programs'
// copies, owners that decline or never answer, pastes that fetch, and read what the app wrote.
// Reads may come from another thread (one at a time, as on the desktop); they are recorded.

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/ports/clipboard.h"

namespace tocka {

class FakeClipboard final : public Clipboard {
public:
    using Clipboard::Clipboard;

    qint64 changeCount() const override { return changeCount_; }
    QStringList types() const override {
        waitWhileHeld();
        std::lock_guard guard(lock_);
        return formats_.keys();
    }
    std::optional<QByteArray> data(const QString& format) const override;
    // In the order of types(); stops at the first unanswered format.
    ClipboardContents contents() const override;
    bool write(const ClipboardFormats& formats) override;

    // Another program copies: the contents change without the app writing.
    void copyFromElsewhere(const ClipboardFormats& formats);
    // Formats the owner declines to give (offered in types(), data() gives none).
    void setUnreadable(const QStringList& formats) { unreadable_ = formats; }
    // Formats whose owner never answers: data() gives none and contents() is incomplete.
    void setUnanswered(const QStringList& formats) { unanswered_ = formats; }
    // An owner slow to answer: reads (types, data, contents) wait while held, until released.
    void holdReads(bool hold);
    // Reads waiting for the hold to end now.
    int readsHeld() const;
    // Writes fail (another program keeps the clipboard).
    void setRefusesWrites(bool refuses) { refusesWrites_ = refuses; }
    // Another program fetches a format of what the app wrote.
    void fetchFromElsewhere() { emit fetched(); }
    // Every successful write() the app made, in order.
    const std::vector<ClipboardFormats>& writes() const { return writes_; }
    const ClipboardFormats& formats() const { return formats_; }
    // The formats whose bytes were asked for (data() and contents()), in order.
    QStringList fetchedFormats() const {
        std::lock_guard guard(lock_);
        return fetched_;
    }

private:
    void waitWhileHeld() const;

    ClipboardFormats formats_;
    QStringList unreadable_;
    QStringList unanswered_;
    bool refusesWrites_ = false;
    qint64 changeCount_ = 0;
    std::vector<ClipboardFormats> writes_;
    mutable std::mutex lock_;
    mutable QStringList fetched_;
    mutable std::mutex holdLock_;
    mutable std::condition_variable released_;
    bool held_ = false;
    mutable int readsHeld_ = 0;
};

} // namespace tocka
