/*
 * Pure URL helpers without state: one accepts only https addresses with a host, the other builds
 * http localhost addresses, which the first refuses.
 */
#include "platform/ports/desktop_opener.h"

namespace tocka {

bool DesktopOpener::isWebPage(const QUrl& url) {
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

QUrl DesktopOpener::localServerUrl(int port) {
    if (port < 1 || port > 65535) return QUrl();
    return QUrl(QStringLiteral("http://localhost:%1/").arg(port));
}

} // namespace tocka
