#pragma once
// Where the app's read-only resources live: share/tocka/ beside the executable's prefix
// (bin/tocka -> ../share/tocka), or $TOCKA_SHARE_DIR when set (tests).

#include <QString>

namespace tocka {

QString resourceRoot();                       // ".../share/tocka"
QString resourcePath(const QString& relative); // resourceRoot() + "/" + relative

} // namespace tocka
