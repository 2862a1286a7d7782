#pragma once
// The recordings window's content: a header that counts the recordings and opens the folder or
// the new-recording panel, then a grid of cards (thumbnail with its duration, name, and the
// recording's actions), or the empty state while the folder holds none. It reads the library's
// list and asks the library to rescan, rename and trash; it moves no file itself.
//
// A rename the library refuses keeps the rename sheet open with a short message, so the typed
// name is not lost. Main thread only.

#include <functional>
#include <optional>

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "app/recorder/recordings_library.h"

class QLabel;
class QLineEdit;

class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tocka {

class DesktopOpener;
class RecordingsGrid;

class RecordingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 720;
    static constexpr int kMinimumHeight = 480;
    static constexpr int kCardMinimumWidth = 220;
    static constexpr int kGridSpacing = 14;
    static constexpr int kPictureHeight = 130;

    struct Actions {
        // The recordings folder as the preferences name it now.
        std::function<QString()> folder;
        // Opens the new-recording panel or brings it to the front.
        std::function<void()> newRecording;
        // Opens the recording's preview window; none: the movie goes to the desktop's player and
        // clips cannot be made here.
        std::function<void(const QUrl&)> showPreview;
    };

    RecordingsView(RecordingsLibrary& library, DesktopOpener& opener, Actions actions, QWidget* parent = nullptr);

    // "1 recording", "0 recordings", "12 recordings".
    static QString countText(qsizetype count);
    // The file name without its extension.
    static QString displayName(const QUrl& url);

    // The actions of one recording (the cards' buttons and menus call these).
    void play(const QUrl& url);
    void makeClip(const QUrl& url);
    void reveal(const QUrl& url);
    void beginRename(const RecordingItem& item);
    void beginTrash(const RecordingItem& item);
    void openFolder();

    // The open rename sheet or trash confirmation; null when none is open.
    QDialog* renameSheet() const { return renameSheet_; }
    QMessageBox* trashDialog() const { return trashDialog_; }
    // The recording the sheet or the dialog is about.
    const std::optional<RecordingItem>& renaming() const { return renaming_; }
    const std::optional<RecordingItem>& deleting() const { return deleting_; }

    // The message a refused rename shows in the sheet.
    static QString refusedRenameText();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void commitRename();
    void endRename();
    void confirmTrash();
    void endTrash();

    RecordingsLibrary& library_;
    DesktopOpener& opener_;
    Actions actions_;
    std::optional<RecordingItem> renaming_;
    QString newName_;
    std::optional<RecordingItem> deleting_;

    QLabel* count_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    RecordingsGrid* grid_ = nullptr;
    QWidget* empty_ = nullptr;
    QPointer<QDialog> renameSheet_;
    QLineEdit* nameField_ = nullptr;
    QLabel* renameError_ = nullptr;
    QPointer<QMessageBox> trashDialog_;
};

} // namespace tocka
