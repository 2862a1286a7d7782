#pragma once
// Handing files, folders and web pages to the desktop: the file manager shows files and
// folders, the browser opens web pages. Only https web pages are ever opened; every other
// address is refused, whoever asks.

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tocka {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;

    // Shows the files or folders at `paths` (absolute) selected in the file manager. False when
    // there is nothing to show or nothing could be asked to show them. Main thread; returns at
    // once.
    virtual bool revealItems(const QStringList& paths) = 0;
    // Opens the folder at `path` (absolute) in the file manager. False when nothing could be
    // asked to open it. Main thread; returns at once.
    virtual bool openFolder(const QString& path) = 0;
    // Opens the file at `path` (absolute, an existing regular file) with the desktop's default
    // application for its type. False when refused or nothing could be asked to open it. Main
    // thread; returns at once.
    virtual bool openFile(const QString& path) = 0;
    // Opens `url` in the browser when isWebPage(url); false when refused or not opened.
    virtual bool openWebPage(const QUrl& url) = 0;
    // Starts a new e-mail in the desktop's mail program with the file at `path` (absolute, an
    // existing regular file) attached. False when refused or no mail program could be asked.
    // Main thread; returns at once.
    virtual bool emailFile(const QString& path) = 0;

    // The one rule for web pages: a valid, absolute https address with a host.
    static bool isWebPage(const QUrl& url);
};

} // namespace tocka
