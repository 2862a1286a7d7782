#pragma once
// Stands in for the desktop's browser: registered with QDesktopServices::setUrlHandler(scheme,
// &catcher, "open"), it receives every address handed to that scheme's handler, in order.

#include <QList>
#include <QObject>
#include <QUrl>

namespace tocka {

class OpenedUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url);
};

} // namespace tocka
