/*
 * Logs each request before judging it, so failed ones are recorded too, then answers with the
 * scripted result. Empty paths always answer false.
 */
#include "platform/fake/fake_desktop_opener.h"

namespace tocka {

bool FakeDesktopOpener::revealItems(const QStringList& paths) {
    revealed_.push_back(paths);
    return succeeds_ && !paths.isEmpty();
}

bool FakeDesktopOpener::openFolder(const QString& path) {
    openedFolders_ << path;
    return succeeds_ && !path.isEmpty();
}

bool FakeDesktopOpener::openFile(const QString& path) {
    openedFiles_ << path;
    return succeeds_ && !path.isEmpty();
}

bool FakeDesktopOpener::emailFile(const QString& path) {
    emailedFiles_ << path;
    return succeeds_ && !path.isEmpty();
}

bool FakeDesktopOpener::openWebPage(const QUrl& url) {
    requestedWebPages_.push_back(url);
    // A refused address returns here, before the second list, whatever succeeds_ says.
    if (!isWebPage(url)) return false;
    openedWebPages_.push_back(url);
    return succeeds_;
}

} // namespace tocka
