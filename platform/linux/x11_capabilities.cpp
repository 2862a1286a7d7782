/*
 * Answers a question about the X server by opening a connection, asking it and letting it go on
 * return.
 */
#include "platform/linux/x11_capabilities.h"

#include "platform/linux/x11_connection.h"

namespace tocka::X11Capabilities {

Availability xtest(const QString& displayName) {
    X11Connection::OpenResult opened = X11Connection::open(displayName);
    if (!opened.connection) return Availability::no(opened.error);
    return opened.connection->xtest();
}

} // namespace tocka::X11Capabilities
