/*
 * Maps each number to the combination it holds and answers registrations against a list of taken
 * ones. Marking a combination as taken affects later registrations only; a number already holding
 * it keeps it.
 */
#include "platform/fake/fake_hot_key_grabber.h"

namespace tocka {

HotKeyResult FakeHotKeyGrabber::registerHotKey(quint32 number, const KeyCombination& combination) {
    ++registerCalls_;
    // The old combination goes first, so a refused change leaves the number holding nothing.
    registered_.erase(number);
    for (const auto& [taken, reason] : taken_)
        if (taken == combination) return HotKeyResult::refused(reason);
    registered_[number] = combination;
    return HotKeyResult::accepted();
}

void FakeHotKeyGrabber::unregisterHotKey(quint32 number) {
    ++unregisterCalls_;
    registered_.erase(number);
}

void FakeHotKeyGrabber::markTaken(const KeyCombination& combination, const QString& reason) {
    taken_.emplace_back(combination, reason);
}

std::optional<quint32> FakeHotKeyGrabber::press(const KeyCombination& combination) {
    // The map runs in ascending order, so the lowest number wins if several hold the combination.
    for (const auto& [number, held] : registered_) {
        if (held == combination) {
            const quint32 n = number; // activated() may change registered_
            emit activated(n);
            return n;
        }
    }
    return std::nullopt;
}

} // namespace tocka
