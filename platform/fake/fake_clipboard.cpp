#include "platform/fake/fake_clipboard.h"

namespace tocka {

std::optional<QByteArray> FakeClipboard::data(const QString& mimeType) const {
    if (unreadable_.contains(mimeType)) return std::nullopt;
    auto it = formats_.find(mimeType);
    if (it == formats_.end()) return std::nullopt;
    return it.value();
}

void FakeClipboard::write(const ClipboardFormats& formats) {
    writes_.push_back(formats);
    formats_ = formats;
    ++changeCount_;
}

void FakeClipboard::copyFromElsewhere(const ClipboardFormats& formats) {
    formats_ = formats;
    ++changeCount_;
}

} // namespace tocka
