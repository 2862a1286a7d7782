/*
 * Appends each URL handed to it to a list, oldest first.
 */
#include "tests/app/opened_url_catcher.h"

namespace tocka {

void OpenedUrlCatcher::open(const QUrl& url) { opened.append(url); }

} // namespace tocka
