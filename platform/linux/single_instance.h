#pragma once
// The instance channel over the D-Bus session bus. The running instance owns the bus name
// "com.tocka.app" and exports "/com/tocka/app" with the interface "com.tocka.app.Instance":
//   HandleLinks(as links)  hands links to the running instance
//   Activate()             wakes it without links
// A later launch finds the name owned and calls one of them.

#include <memory>

#include "platform/ports/instance_channel.h"

class QObject;

namespace tocka {

class SessionBusInstanceChannel final : public InstanceChannel {
public:
    static constexpr const char* kServiceName = "com.tocka.app";
    static constexpr const char* kObjectPath = "/com/tocka/app";
    static constexpr const char* kInterfaceName = "com.tocka.app.Instance";
    static constexpr int kForwardTimeoutMs = 5000;

    SessionBusInstanceChannel();
    ~SessionBusInstanceChannel() override;

    Claim claim() override;
    std::optional<QString> forward(const QStringList& links) override;

private:
    std::unique_ptr<QObject> exported_; // the object behind kObjectPath while primary
};

} // namespace tocka
