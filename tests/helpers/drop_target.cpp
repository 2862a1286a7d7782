// "Another application" to drag things onto (tocka_test_drop_target). Run it on an X server:
//
//   tocka_test_drop_target --log FILE
//
// A 200 × 140 window titled "tocka-drop-target" (accessible name "Drop target") that stays above the others
// and accepts every drop as a copy. Each drop rewrites FILE (a new file put in place with rename,
// so a reader never sees half of it) with what arrived, one line each:
//   format MIME     every format the drop offered, in the order offered
//   url URL         every URL it carried (encoded, as QUrl::toString(QUrl::FullyEncoded) gives it)
//   drops N         how many drops this window has taken so far
// Each time a drag enters the window FILE.over is written: a test waits for it before letting go,
// so the button is not released before this window said it takes the drop.
// Standard output says "ready" once the window is shown. The program ends on SIGTERM.

#include <cstdio>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace tocka::drop_target {

class DropWindow final : public QLabel {
public:
    explicit DropWindow(QString logPath) : logPath_(std::move(logPath)) {
        setWindowTitle(QStringLiteral("tocka-drop-target"));
        setAccessibleName(QStringLiteral("Drop target"));
        setText(QStringLiteral("Drop here"));
        setAlignment(Qt::AlignCenter);
        setAcceptDrops(true);
        setWindowFlag(Qt::WindowStaysOnTopHint);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        QFile over(logPath_ + QStringLiteral(".over"));
        if (over.open(QIODevice::WriteOnly | QIODevice::Truncate)) over.write("over\n");
    }
    void dragMoveEvent(QDragMoveEvent* event) override {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent* event) override {
        ++drops_;
        QByteArray text;
        for (const QString& format : event->mimeData()->formats()) text += "format " + format.toUtf8() + '\n';
        for (const QUrl& url : event->mimeData()->urls()) text += "url " + url.toString(QUrl::FullyEncoded).toUtf8() + '\n';
        text += "drops " + QByteArray::number(drops_) + '\n';
        const QString temporary = logPath_ + QStringLiteral(".part");
        QFile file(temporary);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size()) {
            file.close();
            std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(logPath_).constData());
        } else {
            std::fprintf(stderr, "tocka_test_drop_target: could not write %s\n", qPrintable(temporary));
        }
        setText(QStringLiteral("Dropped %1").arg(drops_));
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    QString logPath_;
    int drops_ = 0;
};

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    QString logPath;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--log")) logPath = args[++i];
    if (logPath.isEmpty()) {
        std::fprintf(stderr, "usage: tocka_test_drop_target --log FILE\n");
        return 2;
    }
    DropWindow window(logPath);
    window.resize(200, 140);
    window.show();
    QTimer::singleShot(0, &window, [] {
        std::puts("ready");
        std::fflush(stdout);
    });
    return app.exec();
}

}  // namespace tocka::drop_target

int main(int argc, char** argv) { return tocka::drop_target::run(argc, argv); }
