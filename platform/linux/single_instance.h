#pragma once
// The instance channel over the D-Bus session bus. The running instance owns the bus name
// "com.tocka.app" and exports "/com/tocka/app" with the interface "com.tocka.app.Instance":
//   HandleLinks(as links)  hands links to the running instance
//   Activate()             wakes it without links
// A later launch finds the name owned and calls one of them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // Before the application object exists: when another instance owns the name, hands it the
    // links (or activates it) over a private bus connection and answers with the outcome (none
    // when it took them, else why not), without touching the display. No answer (an empty
    // optional) when no instance runs, the bus is not there or a link is not valid UTF-8: the
    // launch then goes on and claims the name as usual.
    static std::optional<std::optional<std::string>> forwardToRunning(const std::vector<std::string>& links);

    Claim claim() override;
    std::optional<QString> forward(const QStringList& links) override;

private:
    std::unique_ptr<QObject> exported_; // the object behind kObjectPath while primary
};

} // namespace tocka
