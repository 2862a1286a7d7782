#pragma once
// The App Uninstaller's pane: a drop zone (or "Choose App…") for an app, the app's row with its
// verdict and buttons, and the leftovers it left, ticked by how sure the match is. A view over
// the tool's one UninstallModel, so reopening shows the same app, ticks and status line.

#include <vector>

#include <QFrame>
#include <QWidget>

#include "app/settings/controls/coalesced_refresh.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tocka {

class Card;
class DesktopOpener;
class ElidedLabel;
class NoteText;
class UninstallModel;

// The dashed box that takes a dropped file; tinted while a file hovers over it.
class UninstallDropZone : public QFrame {
    Q_OBJECT
public:
    explicit UninstallDropZone(QWidget* parent = nullptr);
    bool dropTargeted() const { return targeted_; }

signals:
    // The first dropped item's local path.
    void dropped(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setTargeted(bool on);
    bool targeted_ = false;
};

class AppUninstallerPane : public QWidget {
    Q_OBJECT
public:
    AppUninstallerPane(UninstallModel& model, DesktopOpener* opener, QWidget* parent = nullptr);

    // "Move App and 2 Leftovers to Trash", "… 1 Leftover …", or "Move to Trash".
    static QString moveButtonTitle(int selectedLeftovers);
    // The details line: "Version …", the id, the app's size, those known, joined by " · ".
    QString detailsText() const;
    // Opens the app chooser and hands the choice to the model.
    void chooseApp();
    // Asks for confirmation, then starts the move.
    void confirmAndMove();

private:
    void build();
    void refresh();
    void rebuildRows();

    UninstallModel& model_;
    DesktopOpener* opener_;
    CoalescedRefresh refreshLater_{this, [this] { refresh(); }};

    UninstallDropZone* zone_ = nullptr;
    QWidget* emptyBox_ = nullptr;
    QWidget* targetBox_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* name_ = nullptr;
    NoteText* details_ = nullptr;
    ElidedLabel* path_ = nullptr;
    QWidget* verdictRow_ = nullptr;
    QLabel* verdictIcon_ = nullptr;
    NoteText* verdictText_ = nullptr;
    NoteText* advice_ = nullptr;
    QPushButton* quit_ = nullptr;
    QPushButton* move_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* status_ = nullptr; // the last move's result, in the primary colour
    NoteText* homeProblem_ = nullptr;

    Card* leftoversCard_ = nullptr;
    NoteText* leftoversNote_ = nullptr;
    QWidget* scanningRow_ = nullptr;
    QWidget* listBox_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QLabel* selectedTotal_ = nullptr;
    NoteText* skipped_ = nullptr;
    std::vector<QCheckBox*> ticks_;
    std::vector<std::string> shownPaths_;
};

} // namespace tocka
