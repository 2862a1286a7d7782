#include "platform/fake/fake_power.h"

namespace tocka {

std::optional<PowerInhibitId> FakePower::inhibit(PowerInhibition kind, const QString& why) {
    ++inhibitCalls_;
    lastReason_ = why;
    if (refuse_) return std::nullopt;
    const PowerInhibitId id = nextId_++;
    held_[id] = kind;
    return id;
}

void FakePower::release(PowerInhibitId id) {
    ++releaseCalls_;
    held_.erase(id);
}

} // namespace tocka
