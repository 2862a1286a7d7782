#pragma once
// Answers the modal dialogs an action opens, as a user would: the action runs (and returns when
// its dialog closed) while a timer looks at the active modal widget every 20 ms. Whatever is
// still open after the give-up time is rejected, so a test fails instead of hanging.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

namespace tocka {

// Runs `action` while `respond` is handed the active modal dialog on every poll; `respond`
// returns true once it has answered the dialog it was given for good.
inline void answerModals(const std::function<void()>& action, const std::function<bool(QDialog&)>& respond,
                         int giveUpMs = 30000) {
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) respond(*dialog);
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        driver.stop();
        while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    driver.start();
    giveUp.start(giveUpMs);
    action();
}

// What a save dialog showed when it opened.
struct SaveDialogSeen {
    bool opened = false;
    bool native = true;
    QString folder;       // the folder it opened in
    QString proposedName; // the file name it proposed
    QStringList nameFilters;
};

// Runs `action`, answering its save dialog: `typed` goes into the file name field and the dialog
// is accepted, or it is cancelled when `typed` is none. A question whether to replace an
// existing file is answered with Yes.
inline SaveDialogSeen answerSaveDialog(const std::function<void()>& action, const std::optional<QString>& typed) {
    SaveDialogSeen seen;
    answerModals(action, [&](QDialog& dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
            box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->reject();
            return true;
        }
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files || seen.opened) return false;
        auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) return false;
        seen.opened = true;
        seen.native = !files->testOption(QFileDialog::DontUseNativeDialog);
        seen.folder = files->directory().absolutePath();
        seen.proposedName = name->text();
        seen.nameFilters = files->nameFilters();
        if (!typed) {
            files->reject();
            return true;
        }
        name->setText(*typed);
        // As its Save button does; queued, so a question it asks reaches this driver too.
        QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        return true;
    });
    return seen;
}

// What a message box showed.
struct MessageBoxSeen {
    QString title;       // the window title
    QString text;        // its main text; empty when no box came
    QString informative; // the line under it
};

// Runs `action`, answering its message box with the button whose text (without "&") is
// `buttonText`; returns what the box showed.
inline MessageBoxSeen answerMessageBox(const std::function<void()>& action, const QString& buttonText) {
    MessageBoxSeen seen;
    answerModals(action, [&](QDialog& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (!box) return false;
        seen = {box->windowTitle(), box->text(), box->informativeText()};
        for (QAbstractButton* button : box->buttons()) {
            if (button->text().remove(QLatin1Char('&')) == buttonText) {
                button->click();
                return true;
            }
        }
        box->reject();
        return true;
    });
    return seen;
}

} // namespace tocka
