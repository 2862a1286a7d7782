#pragma once
// Power for tests and headless runs: holds are decided at once (or left pending for a test to
// settle), can be refused with a reason, and what is held shows.

#include <map>

#include "platform/ports/power.h"

namespace tocka {

class FakePower final : public Power {
    Q_OBJECT
public:
    using Power::Power;

    PowerInhibitId inhibit(PowerInhibition kind, const InhibitRequest& request) override;
    void release(PowerInhibitId id) override;
    PowerHoldState holdState(PowerInhibitId id) const override;

    Availability lidLockAvailable() override { return lidAvailability; }
    void takeLidLock(const InhibitRequest& request, std::function<void(std::optional<QString>)> done) override;
    void releaseLidLock() override { lidHeld_ = false; }
    bool lidLockHeld() const override { return lidHeld_; }
    void listInhibitors(std::function<void(std::vector<InhibitorRow>, QString)> done) override {
        done(inhibitors, inhibitorsError);
    }

    // While set, new holds are refused with it.
    std::optional<QString> refuseWith;
    // While set, new holds stay pending until settle().
    bool deferDecisions = false;
    void settle(PowerInhibitId id, PowerHoldState state);
    // The lid lock's answer; none holds it. With deferLid set, the answer waits for answerLid().
    std::optional<QString> lidFailure;
    bool deferLid = false;
    void answerLid();
    Availability lidAvailability = Availability::yes();
    std::vector<InhibitorRow> inhibitors;
    QString inhibitorsError;

    // The holds asked for and not released, by id.
    struct Hold {
        PowerInhibition kind;
        InhibitRequest request;
        PowerHoldState state;
    };
    const std::map<PowerInhibitId, Hold>& holds() const { return holds_; }
    // The holds that are held now, of any kind.
    int heldCount() const;
    int inhibitCalls() const { return inhibitCalls_; }
    int releaseCalls() const { return releaseCalls_; }
    InhibitRequest lastLidRequest;

    // Plays a bus event.
    void announceHolderService() { emit holderServiceAppeared(); }
    void announceResume() { emit resumed(); }

private:
    std::map<PowerInhibitId, Hold> holds_;
    PowerInhibitId nextId_ = 1;
    int inhibitCalls_ = 0;
    int releaseCalls_ = 0;
    bool lidHeld_ = false;
    std::function<void(std::optional<QString>)> pendingLid_;
};

} // namespace tocka
