// "Another application" a test drags a file from (tocka_test_drag_source), as a person drags one
// from a file manager: pressing the mouse in its window, titled "Drag source", starts a drag
// carrying the file URL given on the command line. Run it on an X server:
//
//   tocka_test_drag_source FILE
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace {
class DragSourceLabel : public QLabel {
public:
    explicit DragSourceLabel(const QString& file) : QLabel(QStringLiteral("Drag me")), file_(file) {
        setAlignment(Qt::AlignCenter);
        setWindowTitle(QStringLiteral("Drag source"));
        resize(160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(file_)});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::LinkAction);
    }

private:
    QString file_;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) return 2;
    DragSourceLabel label(QString::fromLocal8Bit(argv[1]));
    label.move(700, 80);
    label.show();
    return app.exec();
}
