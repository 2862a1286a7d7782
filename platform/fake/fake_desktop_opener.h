#pragma once
// DesktopOpener for tests and headless runs: records every request and opens nothing. Web
// pages follow the same https rule as the real one: a refused address is recorded among the
// requests but not among the opened pages.

#include <vector>

#include "platform/ports/desktop_opener.h"

namespace tocka {

class FakeDesktopOpener final : public DesktopOpener {
public:
    bool revealItems(const QStringList& paths) override;
    bool openFolder(const QString& path) override;
    bool openFile(const QString& path) override;
    bool openWebPage(const QUrl& url) override;
    bool emailFile(const QString& path) override;

    // What later requests answer when they are not refused (true: the desktop took them).
    void setSucceeds(bool succeeds) { succeeds_ = succeeds; }

    // Each revealItems call's paths, in order.
    const std::vector<QStringList>& revealed() const { return revealed_; }
    // Each openFolder call's path, in order.
    const QStringList& openedFolders() const { return openedFolders_; }
    // Each openFile call's path, in order.
    const QStringList& openedFiles() const { return openedFiles_; }
    // Each emailFile call's path, in order.
    const QStringList& emailedFiles() const { return emailedFiles_; }
    // Every openWebPage request, refused ones too, in order.
    const std::vector<QUrl>& requestedWebPages() const { return requestedWebPages_; }
    // The web pages that passed the https rule, in order.
    const std::vector<QUrl>& openedWebPages() const { return openedWebPages_; }

private:
    bool succeeds_ = true;
    std::vector<QStringList> revealed_;
    QStringList openedFolders_;
    QStringList openedFiles_;
    QStringList emailedFiles_;
    std::vector<QUrl> requestedWebPages_;
    std::vector<QUrl> openedWebPages_;
};

} // namespace tocka
