#pragma once
// DesktopOpener on a freedesktop desktop. Files and folders go to the file manager over the
// session bus (org.freedesktop.FileManager1: ShowItems, ShowFolders), asked without waiting;
// when no file manager answers there (no session bus, no such service, an error reply), the
// folder is opened with the desktop's default handler instead (QDesktopServices, that is
// xdg-open): for revealItems, each distinct folder that holds one of the items. A file is opened
// with the desktop's default handler for its type (xdg-open). Web pages go to
// QDesktopServices, https only. A file is mailed through xdg-email.

#include "platform/ports/desktop_opener.h"

namespace tocka {

class XdgDesktopOpener final : public DesktopOpener {
public:
    // How long the file manager may take to answer before the folder is opened instead.
    static constexpr int kFileManagerTimeoutMs = 5000;

    bool revealItems(const QStringList& paths) override;
    bool openFolder(const QString& path) override;
    bool openFile(const QString& path) override;
    bool openWebPage(const QUrl& url) override;
    // xdg-email --attach, started directly (no shell), the path passed as one argument.
    bool emailFile(const QString& path) override;
};

} // namespace tocka
