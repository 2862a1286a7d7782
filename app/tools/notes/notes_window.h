#pragma once
// The Notes & Tasks window's content: today's date with the Export menu, the note editor, the
// task count, the field that adds a task and the list of tasks, each a row with its check
// button, its title field, a marker (recurring or carried over) and a delete button. Rows can be
// dragged to a new place and moved with Alt+Up and Alt+Down. A failed write or export is said
// under the header until a write works. The view reads the tool's shown day and changes it only
// through the tool; all text is plain text.

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tocka {

class NoteText;
class NotesTool;

class NotesWindow : public QWidget {
    Q_OBJECT
public:
    explicit NotesWindow(NotesTool& tool, QWidget* parent = nullptr);
    ~NotesWindow() override;

    QString countText() const;
    QString problemText() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildRows();
    void addFromField();
    void rowsMoved();

    NotesTool& tool_;
    QLabel* date_ = nullptr;
    NoteText* problem_ = nullptr;
    QString exportProblem_;
    QPlainTextEdit* editor_ = nullptr;
    NoteText* count_ = nullptr;
    QLineEdit* newTask_ = nullptr;
    QPushButton* add_ = nullptr;
    QListWidget* list_ = nullptr;
    QString shownStructure_;
};

} // namespace tocka
