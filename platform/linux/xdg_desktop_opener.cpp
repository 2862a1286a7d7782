#include "platform/linux/xdg_desktop_opener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "core/foundation/log.h"

namespace tocka {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

QStringList fileUris(const QStringList& paths) {
    QStringList uris;
    for (const QString& path : paths) uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    return uris;
}

bool openFolders(const QStringList& folders) {
    bool any = false;
    for (const QString& folder : folders) any = QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) || any;
    return any;
}

// Asks the file manager to run `method` on `paths`; `fallback` (the folders to open) when it
// cannot be asked or answers with an error.
bool askFileManager(const QString& method, const QStringList& paths, const QStringList& fallback) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return openFolders(fallback);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, method);
    // No startup notification id: the file manager activates its window as it sees fit.
    call << fileUris(paths) << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, XdgDesktopOpener::kFileManagerTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, method, fallback] {
        if (watcher->isError()) {
            logLine("file manager did not take " + method.toStdString() + " (" +
                    watcher->error().name().toStdString() + "); opening the folder instead");
            openFolders(fallback);
        }
        watcher->deleteLater();
    });
    return true;
}

} // namespace

bool XdgDesktopOpener::revealItems(const QStringList& paths) {
    if (paths.isEmpty()) return false;
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder)) folders << folder;
    }
    return askFileManager(QStringLiteral("ShowItems"), paths, folders);
}

bool XdgDesktopOpener::openFolder(const QString& path) {
    if (path.isEmpty()) return false;
    return askFileManager(QStringLiteral("ShowFolders"), {path}, {path});
}

bool XdgDesktopOpener::openFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isFile()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool XdgDesktopOpener::emailFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.isFile()) return false;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, {QStringLiteral("--attach"), info.absoluteFilePath()});
}

bool XdgDesktopOpener::openWebPage(const QUrl& url) {
    if (!isWebPage(url)) return false;
    return QDesktopServices::openUrl(url);
}

} // namespace tocka
