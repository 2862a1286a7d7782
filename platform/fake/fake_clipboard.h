#pragma once
// Clipboard for tests and headless runs: an in-memory clipboard; tests play other programs'
// copies and read what the app wrote.

#include <vector>

#include "platform/ports/clipboard.h"

namespace tocka {

class FakeClipboard final : public Clipboard {
public:
    qint64 changeCount() const override { return changeCount_; }
    QStringList types() const override { return formats_.keys(); }
    std::optional<QByteArray> data(const QString& mimeType) const override;
    void write(const ClipboardFormats& formats) override;

    // Another program copies: the contents change without the app writing.
    void copyFromElsewhere(const ClipboardFormats& formats);
    // Types whose data cannot be read (offered in types(), data() gives none).
    void setUnreadable(const QStringList& mimeTypes) { unreadable_ = mimeTypes; }
    // Every write() the app made, in order.
    const std::vector<ClipboardFormats>& writes() const { return writes_; }
    const ClipboardFormats& contents() const { return formats_; }

private:
    ClipboardFormats formats_;
    QStringList unreadable_;
    qint64 changeCount_ = 0;
    std::vector<ClipboardFormats> writes_;
};

} // namespace tocka
