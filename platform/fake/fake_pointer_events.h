#pragma once
// PointerEvents for tests and headless runs: tests push the events.

#include "platform/fake/fake_tap.h"
#include "platform/ports/pointer_events.h"

namespace tocka {

class FakePointerEvents final : public PointerEvents, public FakeTap<PointerEvent> {
public:
    Availability available() const override { return FakeTap::available(); }
    bool start(PointerEvents::Handler handler) override { return FakeTap::start(std::move(handler)); }
    void stop() override { FakeTap::stop(); }
    bool running() const override { return FakeTap::running(); }
};

} // namespace tocka
