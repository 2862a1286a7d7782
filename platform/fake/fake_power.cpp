/*
 * Keeps each power hold in a map under a fresh id and tells listeners when its state is decided:
 * at once in inhibit(), or later through settle() when decisions are deferred. The lid lock is
 * separate, a single flag plus one stored callback.
 */
#include "platform/fake/fake_power.h"

namespace tocka {

PowerInhibitId FakePower::inhibit(PowerInhibition kind, const InhibitRequest& request) {
    ++inhibitCalls_;
    const PowerInhibitId id = nextId_++;
    PowerHoldState state;
    if (!deferDecisions) {
        state = refuseWith ? PowerHoldState{PowerHoldState::Kind::refused, *refuseWith}
                           : PowerHoldState{PowerHoldState::Kind::held, {}};
    }
    holds_[id] = Hold{kind, request, state};
    // A directly connected listener runs before the caller gets the id, so the hold is already
    // stored for holdState(id).
    if (!deferDecisions) emit holdChanged(id);
    return id;
}

void FakePower::release(PowerInhibitId id) {
    ++releaseCalls_;
    holds_.erase(id);
}

PowerHoldState FakePower::holdState(PowerInhibitId id) const {
    const auto it = holds_.find(id);
    if (it == holds_.end()) return {PowerHoldState::Kind::refused, QStringLiteral("no such hold")};
    return it->second.state;
}

void FakePower::settle(PowerInhibitId id, PowerHoldState state) {
    const auto it = holds_.find(id);
    if (it == holds_.end()) return;
    it->second.state = std::move(state);
    emit holdChanged(id);
}

int FakePower::heldCount() const {
    int n = 0;
    for (const auto& [id, hold] : holds_)
        if (hold.state.kind == PowerHoldState::Kind::held) ++n;
    return n;
}

void FakePower::takeLidLock(const InhibitRequest& request, std::function<void(std::optional<QString>)> done) {
    lastLidRequest = request;
    pendingLid_ = std::move(done);
    if (!deferLid) answerLid();
}

void FakePower::answerLid() {
    if (!pendingLid_) return;
    // Emptied before the call, so done may take the lock again without its new callback being
    // cleared afterwards.
    auto done = std::move(pendingLid_);
    pendingLid_ = nullptr;
    lidHeld_ = !lidFailure;
    done(lidFailure);
}

} // namespace tocka
