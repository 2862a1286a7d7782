#pragma once
// Power for tests and headless runs: hands out ids, can refuse, and shows what is held.

#include <map>

#include "platform/ports/power.h"

namespace tocka {

class FakePower final : public Power {
public:
    std::optional<PowerInhibitId> inhibit(PowerInhibition kind, const QString& why) override;
    void release(PowerInhibitId id) override;

    // While set, inhibit() is refused.
    void setRefuse(bool refuse) { refuse_ = refuse; }
    // The inhibitions held now, by id.
    const std::map<PowerInhibitId, PowerInhibition>& held() const { return held_; }
    int inhibitCalls() const { return inhibitCalls_; }
    int releaseCalls() const { return releaseCalls_; }
    QString lastReason() const { return lastReason_; }

private:
    bool refuse_ = false;
    std::map<PowerInhibitId, PowerInhibition> held_;
    PowerInhibitId nextId_ = 1;
    int inhibitCalls_ = 0;
    int releaseCalls_ = 0;
    QString lastReason_;
};

} // namespace tocka
