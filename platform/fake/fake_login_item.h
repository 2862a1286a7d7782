#pragma once
// LoginItem for tests and headless runs: holds the state in memory, records every request, and
// can be told to fail or to read back another state than the one asked for (as when the desktop
// switches the entry off again behind tocka's back).

#include <optional>
#include <vector>

#include "platform/ports/login_item.h"

namespace tocka {

class FakeLoginItem final : public LoginItem {
public:
    explicit FakeLoginItem(bool enabled = false) : enabled_(enabled) {}

    bool enabled() const override { return enabled_; }
    // Records the request; fails with the set failure (the state stays), else takes `on`, or the
    // state set with setStateAfterChange.
    std::optional<QString> setEnabled(bool on) override;

    // Every later setEnabled fails with `reason`; none: they succeed again.
    void setFailure(std::optional<QString> reason) { failure_ = std::move(reason); }
    // After every later successful setEnabled, enabled() reads `state` whatever was asked;
    // none: it reads what was asked.
    void setStateAfterChange(std::optional<bool> state) { stateAfterChange_ = state; }
    // Changes the state directly, as the user's desktop might.
    void setEnabledState(bool on) { enabled_ = on; }

    // The `on` of every setEnabled call, in order.
    const std::vector<bool>& requests() const { return requests_; }

private:
    bool enabled_ = false;
    std::optional<QString> failure_;
    std::optional<bool> stateAfterChange_;
    std::vector<bool> requests_;
};

} // namespace tocka
