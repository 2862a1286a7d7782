#pragma once
// Power supplies for tests and headless runs: what the test sets, changes when it says so.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ports/power_sources.h"

namespace tocka {

class FakePowerSources final : public PowerSources {
    Q_OBJECT
public:
    using PowerSources::PowerSources;

    std::vector<PowerSupply> supplies() const override {
        ++reads_;
        return supplies_;
    }
    std::optional<bool> onBattery() const override { return onBattery_; }
    Availability changeNotices() const override { return notices_; }
    std::shared_ptr<void> listen() override {
        auto token = std::make_shared<int>(0);
        tokens_.push_back(token);
        return token;
    }

    void setSupplies(std::vector<PowerSupply> supplies) { supplies_ = std::move(supplies); }
    void setOnBattery(std::optional<bool> onBattery) { onBattery_ = onBattery; }
    void setChangeNotices(Availability a) { notices_ = std::move(a); }
    // Whether a token handed out is still held.
    bool listening() const {
        for (const auto& t : tokens_)
            if (!t.expired()) return true;
        return false;
    }
    // A change as the power service reports one; heard only while listening.
    void announceChange() {
        if (listening()) emit changed();
    }
    int reads() const { return reads_; }

private:
    std::vector<PowerSupply> supplies_;
    std::optional<bool> onBattery_;
    Availability notices_;
    std::vector<std::weak_ptr<void>> tokens_;
    mutable int reads_ = 0;
};

} // namespace tocka
