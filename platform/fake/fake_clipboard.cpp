#include "platform/fake/fake_clipboard.h"

namespace tocka {

std::optional<QByteArray> FakeClipboard::data(const QString& format) const {
    if (unreadable_.contains(format) || unanswered_.contains(format)) return std::nullopt;
    auto it = formats_.find(format);
    if (it == formats_.end()) return std::nullopt;
    return it.value();
}

ClipboardContents FakeClipboard::contents() const {
    ClipboardContents out;
    for (auto it = formats_.begin(); it != formats_.end(); ++it) {
        if (unanswered_.contains(it.key())) {
            out.complete = false;
            break;
        }
        if (!unreadable_.contains(it.key())) out.formats.insert(it.key(), it.value());
    }
    return out;
}

bool FakeClipboard::write(const ClipboardFormats& formats) {
    if (refusesWrites_) return false;
    writes_.push_back(formats);
    formats_ = formats;
    ++changeCount_;
    return true;
}

void FakeClipboard::copyFromElsewhere(const ClipboardFormats& formats) {
    formats_ = formats;
    ++changeCount_;
}

} // namespace tocka
