// "Another application" for the accessibility tests: a Qt window with a plain line edit and a
// password line edit (tocka_test_password_form). Run it with QT_QPA_PLATFORM=xcb on an X server
// and Qt's accessibility bridge switched on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
//
// Standard input takes one command a line:
//   show              shows the window and makes it the active one
//   plain | secret    gives that line edit the keyboard focus
// Standard output says, one line each:
//   ready             the accessibility bridge is on (after start; the window is not shown yet)
//   active, focus plain, focus secret
//                     once a command took effect
// With the argument --empty the window holds no line edits: a window that only becomes active.

#include <unistd.h>

#include <cstdio>
#include <functional>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Calls `done` once `condition` holds, checking on every turn of a short timer.
void when(std::function<bool()> condition, std::function<void()> done) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, condition = std::move(condition), done = std::move(done)] {
        if (!condition()) return;
        timer->stop();
        timer->deleteLater();
        done();
    });
    timer->start();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool empty = app.arguments().contains(QStringLiteral("--empty"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Password form"));
    window.resize(320, 120);
    auto* layout = new QVBoxLayout(&window);
    QLineEdit* plain = nullptr;
    QLineEdit* secret = nullptr;
    if (!empty) {
        plain = new QLineEdit(&window);
        plain->setAccessibleName(QStringLiteral("Name"));
        secret = new QLineEdit(&window);
        secret->setAccessibleName(QStringLiteral("Password"));
        secret->setEchoMode(QLineEdit::Password);
        layout->addWidget(plain);
        layout->addWidget(secret);
    }
    // The accessibility bridge comes up first (asking for it makes it); the window shows when
    // asked to, so that its activation and its focus changes are told on the accessibility bus.
    when([] { return QAccessible::isActive(); }, [] { say("ready"); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit(); // the test went away
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QByteArray command = pending.left(end).trimmed();
            if (command == "show") {
                window.show();
                window.activateWindow();
                when([&] { return window.isActiveWindow(); }, [] { say("active"); });
            } else if (command == "plain" && plain) {
                plain->setFocus(Qt::OtherFocusReason);
                when([plain] { return plain->hasFocus(); }, [] { say("focus plain"); });
            } else if (command == "secret" && secret) {
                secret->setFocus(Qt::OtherFocusReason);
                when([secret] { return secret->hasFocus(); }, [] { say("focus secret"); });
            }
        }
    });
    return app.exec();
}
