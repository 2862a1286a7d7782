#pragma once
// Handing work from a background thread to the main thread without waiting for it.

#include "app/click/small_job.h"

namespace tocka {

class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    // Queues `job` to run later on the main thread and returns at once.
    virtual void post(SmallJob job) = 0;
};

// Posts to the Qt event loop of the application object's thread (Qt allocates one small queued
// call per job there). Jobs posted while no application object exists are dropped.
class QtMainExecutor final : public MainExecutor {
public:
    void post(SmallJob job) override;
};

} // namespace tocka
