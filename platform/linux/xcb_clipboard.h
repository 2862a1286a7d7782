#pragma once
// The desktop clipboard over X selections (the CLIPBOARD selection), on connections of its own.
//
// Holding: what this program writes is kept in memory by a thread of its own ("tocka.clipboard")
// that owns the selection through a hidden window and hands the contents to every program that
// asks, large formats in pieces (INCR), for as long as the program holds the clipboard. Contents
// marked transient ("org.nspasteboard.TransientType", or "org.nspasteboard.ConcealedType") also
// carry "x-kde-passwordManagerHint" = "secret", the mark by which Linux clipboard managers leave
// them out of their history. Plain text is offered under its X names too (UTF8_STRING, TEXT,
// STRING when it is Latin-1). When the program ends, what it held goes with it.
//
// Counting: the same thread follows every change of the selection's owner (XFixes) and counts
// it; this program's own writes are counted when write() returns.
//
// Reading: on the calling thread (the main thread, or one other thread at a time: reads wait for
// each other), asking the owner for each format and waiting
// within Limits: the owner must answer within `answer`, and each next piece of a large format must
// follow within `answer` of the last; all formats of one contents() must arrive within `whole`
// and together stay under `maxBytes`. A read that fails leaves a fresh requestor window behind, so
// a late answer is never taken for the answer to a later question. Contents this program holds are
// read from memory, also when its own windows (Qt's clipboard) hold them.

#include <chrono>
#include <memory>
#include <mutex>

#include <QString>

#include "platform/ports/availability.h"
#include "platform/ports/clipboard.h"

namespace tocka {

// How long and how much XcbClipboard reads (see there).
struct ClipboardReadLimits {
    std::chrono::milliseconds answer{1000};
    std::chrono::milliseconds whole{3000};
    qsizetype maxBytes = qsizetype{64} << 20;
};

class XcbClipboard final : public Clipboard {
    Q_OBJECT
public:
    using Limits = ClipboardReadLimits;
    // The longest write() waits for the server to hand over the selection.
    static constexpr std::chrono::milliseconds kWriteWait{2000};
    // The most formats read of one contents; an owner offering more gives incomplete contents.
    static constexpr int kMaxFormats = 128;

    // `displayName` empty: $DISPLAY. Connects at once; see available().
    explicit XcbClipboard(const QString& displayName = {}, Limits limits = {}, QObject* parent = nullptr);
    ~XcbClipboard() override;
    XcbClipboard(const XcbClipboard&) = delete;
    XcbClipboard& operator=(const XcbClipboard&) = delete;

    // Not available when the display cannot be reached or lacks XFixes; every call then gives
    // empty answers and write() fails.
    Availability available() const;

    qint64 changeCount() const override;
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& format) const override;
    ClipboardContents contents() const override;
    bool write(const ClipboardFormats& formats) override;

private:
    class Keeper;
    class Reader;

    std::unique_ptr<Keeper> keeper_;
    std::unique_ptr<Reader> reader_;
    mutable std::mutex readLock_; // one read on the reader's connection at a time
};

} // namespace tocka
