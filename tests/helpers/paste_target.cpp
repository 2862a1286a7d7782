// A small window to paste and type into, for the text expander benchmarks
// (tocka_test_paste_target). Run it on an X server; its title is "tocka-paste-target".
//
// Standard input takes one command a line:
//   expect TEXT      clears the field and waits for it to hold exactly TEXT ("\n" is not
//                    allowed in TEXT)
//   clear            clears the field
// Standard output says, one line each:
//   ready            the window is shown and its field has the keyboard focus
//   cleared          after "expect" or "clear"
//   done SECONDS     the field holds the expected TEXT; SECONDS on CLOCK_MONOTONIC (as Python's
//                    time.monotonic() reads it) when the change arrived

#include <time.h>
#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>

namespace tocka::paste_target {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    QPlainTextEdit field;
    field.setWindowTitle(QStringLiteral("tocka-paste-target"));
    field.setAccessibleName(QStringLiteral("Paste target"));
    field.resize(520, 260);
    QString expected;
    bool waiting = false;
    QObject::connect(&field, &QPlainTextEdit::textChanged, &field, [&] {
        if (!waiting || field.toPlainText() != expected) return;
        waiting = false;
        say("done " + QByteArray::number(monotonicSeconds(), 'f', 6));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &field, [&] {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("expect ")) {
                waiting = false;
                field.clear();
                expected = QString::fromUtf8(line.mid(7));
                waiting = true;
                say("cleared");
            } else if (line == "clear") {
                waiting = false;
                field.clear();
                say("cleared");
            }
        }
    });

    field.show();
    field.activateWindow();
    field.setFocus();
    auto* check = new QTimer(&field);
    check->setInterval(20);
    QObject::connect(check, &QTimer::timeout, &field, [&, check] {
        if (!field.isActiveWindow() || !field.hasFocus()) {
            field.activateWindow();
            return;
        }
        check->stop();
        say("ready");
    });
    check->start();
    return app.exec();
}

} // namespace tocka::paste_target

int main(int argc, char** argv) { return tocka::paste_target::run(argc, argv); }
