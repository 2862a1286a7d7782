/*
 * Looks the directory up afresh on each call, the environment winning over the executable's place.
 */
#include "platform/common/resource_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tocka {

QString resourceRoot() {
    const QByteArray env = qgetenv("TOCKA_SHARE_DIR");
    if (!env.isEmpty()) return QDir::cleanPath(QString::fromLocal8Bit(env));
    QString exeDir = QCoreApplication::applicationDirPath();
    // Qt gives an empty directory until the application object exists, so the running executable's
    // link is resolved instead.
    if (exeDir.isEmpty()) exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir::cleanPath(exeDir + QStringLiteral("/../share/tocka"));
}

QString resourcePath(const QString& relative) {
    return resourceRoot() + QLatin1Char('/') + relative;
}

} // namespace tocka
