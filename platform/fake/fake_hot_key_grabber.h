#pragma once
// HotKeyGrabber for tests and headless runs: remembers what is grabbed, refuses combinations a
// test marks as taken, and "presses" combinations on request.

#include <map>
#include <optional>
#include <vector>

#include "platform/ports/hot_key_grabber.h"

namespace tocka {

class FakeHotKeyGrabber final : public HotKeyGrabber {
    Q_OBJECT
public:
    using HotKeyGrabber::HotKeyGrabber;

    HotKeyResult registerHotKey(quint32 number, const KeyCombination& combination) override;
    void unregisterHotKey(quint32 number) override;

    // Combinations another client holds: registering them is refused with `reason`.
    void markTaken(const KeyCombination& combination, const QString& reason = QStringLiteral("taken"));
    // The combination of each registered number now.
    const std::map<quint32, KeyCombination>& registered() const { return registered_; }
    // How many register and unregister calls reached the grabber (refused ones included).
    int registerCalls() const { return registerCalls_; }
    int unregisterCalls() const { return unregisterCalls_; }
    // Presses the combination: emits activated() for the number holding it, when one does.
    // Returns that number.
    std::optional<quint32> press(const KeyCombination& combination);

private:
    std::map<quint32, KeyCombination> registered_;
    std::vector<std::pair<KeyCombination, QString>> taken_;
    int registerCalls_ = 0;
    int unregisterCalls_ = 0;
};

} // namespace tocka
