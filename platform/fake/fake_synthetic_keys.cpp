/*
 * Appends key posts and typed text to one list while available, and records nothing otherwise.
 */
#include "platform/fake/fake_synthetic_keys.h"

namespace tocka {

bool FakeSyntheticKeys::postKey(int evdevCode, const KeyModifiers& modifiers, int count) {
    if (!availability_) return false;
    // A count of zero or less succeeds unrecorded.
    if (count <= 0) return true;
    posts_.push_back({evdevCode, modifiers, count, {}});
    return true;
}

TypingResult FakeSyntheticKeys::typeText(const QString& text) {
    TypingResult result;
    if (!availability_) {
        result.notTyped = text;
        return result;
    }
    QString typed;
    for (const QChar c : text) {
        if (untypable_.contains(c)) result.notTyped += c;
        else typed += c;
    }
    result.typed = typed.size();
    // With b untypable, abc records ac, reports 2 typed and leaves b in notTyped.
    posts_.push_back({0, {}, 0, typed});
    return result;
}

} // namespace tocka
