#include "platform/ports/desktop_opener.h"

namespace tocka {

bool DesktopOpener::isWebPage(const QUrl& url) {
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

} // namespace tocka
