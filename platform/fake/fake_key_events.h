#pragma once
// KeyEvents for tests and headless runs: tests push the events and set secure input.

#include <atomic>

#include "platform/fake/fake_tap.h"
#include "platform/ports/key_events.h"

namespace tocka {

class FakeKeyEvents final : public KeyEvents, public FakeTap<KeyEvent> {
public:
    Availability available() const override { return FakeTap::available(); }
    bool start(KeyEvents::Handler handler) override { return FakeTap::start(std::move(handler)); }
    void stop() override { FakeTap::stop(); }
    bool running() const override { return FakeTap::running(); }
    bool secureInputActive() const override { return secureInput_.load(); }

    void setSecureInputActive(bool on) { secureInput_.store(on); }

private:
    std::atomic<bool> secureInput_{false};
};

} // namespace tocka
