// A window with a known menu bar, for the shortcuts sheet's end-to-end test
// (tocka_test_menu_window). Run it on an X server; its title is "tocka-menu-window". Its menus:
//   File:  New Ctrl+N, Open… Ctrl+O, Open Recent > Clear Menu Ctrl+Shift+Del, Save Ctrl+S,
//          Save As… Ctrl+Shift+S, Quit Ctrl+Q
//   Edit:  Undo Ctrl+Z, Copy Ctrl+C, Paste Ctrl+V, Find Ctrl+F, Select All (no shortcut)
//   Help:  About (no shortcut)
// With --items N the View menu adds N items "Item <i>" with Ctrl+Alt+<F1…F12> and letters,
// for a large menu bar. Whether the menu bar is exported over D-Bus (a running AppMenu
// registrar) or shown in the window is Qt's choice; both serve the same menus.

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tocka::menu_window {

QAction* add(QMenu* menu, const QString& title, const QKeySequence& keys = {}) {
    QAction* action = menu->addAction(title);
    if (!keys.isEmpty()) action->setShortcut(keys);
    return action;
}

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    int extra = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--items")) extra = QString::fromLocal8Bit(argv[i + 1]).toInt();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("tocka-menu-window"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("&New"), QKeySequence(QStringLiteral("Ctrl+N")));
    add(file, QStringLiteral("&Open\u2026"), QKeySequence(QStringLiteral("Ctrl+O")));
    QMenu* recent = file->addMenu(QStringLiteral("Open &Recent"));
    add(recent, QStringLiteral("Clear Menu"), QKeySequence(QStringLiteral("Ctrl+Shift+Del")));
    file->addSeparator();
    add(file, QStringLiteral("&Save"), QKeySequence(QStringLiteral("Ctrl+S")));
    add(file, QStringLiteral("Save &As\u2026"), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    add(file, QStringLiteral("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q")));
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z")));
    add(edit, QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")));
    add(edit, QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")));
    add(edit, QStringLiteral("&Find"), QKeySequence(QStringLiteral("Ctrl+F")));
    add(edit, QStringLiteral("Select &All"));
    if (extra > 0) {
        QMenu* view = window.menuBar()->addMenu(QStringLiteral("&View"));
        for (int i = 0; i < extra; ++i)
            add(view, QStringLiteral("Item %1").arg(i),
                QKeySequence(QStringLiteral("Ctrl+Alt+Shift+F%1").arg(i % 12 + 1) + QStringLiteral(", ") +
                             QString(QChar(u'A' + i % 26))));
    }
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("&About"));

    auto* field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Menu window field"));
    window.setCentralWidget(field);
    window.resize(480, 240);
    window.show();
    field->setFocus();
    return app.exec();
}

} // namespace tocka::menu_window

int main(int argc, char** argv) { return tocka::menu_window::run(argc, argv); }
