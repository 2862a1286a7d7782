#pragma once
// The Notes & Tasks window's content: today's date with the Export menu, the note editor, the
// task count, the field that adds a task and the list of tasks, each a row with its check
// button, its title field, a marker (recurring or carried over) and a delete button. A task is
// moved up or down with Alt+Up and Alt+Down in its row. A failed write or export is said
// under the header until a write works. The view reads the tool's shown day and changes it only
// through the tool; all text is plain text.

#include <optional>
#include <vector>

#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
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

    NotesTool& tool_;
    QLabel* date_ = nullptr;
    NoteText* problem_ = nullptr;
    QString exportProblem_;
    QPlainTextEdit* editor_ = nullptr;
    NoteText* count_ = nullptr;
    QLineEdit* newTask_ = nullptr;
    QPushButton* add_ = nullptr;
    QScrollArea* list_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    std::vector<QWidget*> rowWidgets_;
    std::optional<std::size_t> focusRow_;
    QString shownStructure_;
};

} // namespace tocka
